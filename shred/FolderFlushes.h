#pragma once

#include "platform/FileOps.h"

// The folders a run removes entries from, each flushed once: when the run goes
// on to another folder, and when it ends. A folder's rows come together (the
// list is in post-order), so this is one flush per folder instead of one per
// entry: far fewer journal commits, and each folder reaches the disk once,
// without the names of the entries taken out of it, instead of once per entry
// with the names still in it. A pending folder is flushed before anything in
// another folder is removed, so it is on the disk before it can itself be
// removed (its freed blocks would otherwise keep its last written state).
class FolderFlushes
{
public:
    FolderFlushes() = default;
    ~FolderFlushes() { Finish(); }
    FolderFlushes(const FolderFlushes&) = delete;
    FolderFlushes& operator=(const FolderFlushes&) = delete;

    // An entry of folder is about to be removed.
    void Enter(const Fd& folder);
    // Flushes the folder still pending, if any.
    void Finish();

private:
    Fd m_pending;
    FileOps::FileIdentity m_identity;
};
