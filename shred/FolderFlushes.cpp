/*
 * Keeps at most one folder pending, tracked by identity, and flushes it when Enter sees a
 * different folder or when Finish is called.
 */
#include "shred/FolderFlushes.h"

void FolderFlushes::Enter(const Fd& folder)
{
    FileOps::EntryStatus status;
    if (!FileOps::Status(folder, &status))
        return;
    if (m_pending && status.identity == m_identity)
        return;
    Finish();
    m_pending = FileOps::Duplicate(folder);
    m_identity = status.identity;
}

void FolderFlushes::Finish()
{
    if (!m_pending)
        return;
    FileOps::FlushFolder(m_pending);
    m_pending.Reset();
    m_identity = {};
}
