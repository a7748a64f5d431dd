/*
 * Indexes folder rows by device and inode once, at construction. A lookup then checks only the
 * rows under that key against the list's current checked and spent state.
 */
#include "shred/ListedFolders.h"

#include "shred/ShredList.h"

namespace {

QPair<quint64, quint64> Key(const FileOps::FileIdentity& identity)
{
    return qMakePair(identity.device, identity.inode);
}

} // namespace

ListedFolders::ListedFolders(const ShredList& list, int rows) : m_list(list)
{
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        const ListedPath listed = list.Listed(row);
        // Mount-point rows are left out of the index, since the engine refuses them.
        if (listed.entry.kind == FileOps::EntryKind::Folder && !listed.mountPoint)
            m_rows[Key(listed.entry)].append(row);
    }
}

bool ListedFolders::Contains(const FileOps::FileIdentity& folder, int current) const
{
    const QList<int> rows = m_rows.value(Key(folder));
    for (int row : rows) {
        if (row <= current || !m_list.IsChecked(row))
            continue;
        const ListedPath listed = m_list.Listed(row);
        if (!listed.spent && listed.entry == folder)
            return true;
    }
    return false;
}
