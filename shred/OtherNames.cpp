#include "shred/OtherNames.h"

#include "platform/FileOps.h"
#include "shred/ShredList.h"

#include <QHash>
#include <QPair>

int CountFilesWithOtherNames(const ShredList& list, int rows)
{
    struct Names
    {
        quint64 links = 0;
        quint64 listed = 0;
    };
    QHash<QPair<quint64, quint64>, Names> inodes;
    // Rows of one folder follow each other: it is opened once for them.
    QByteArray lastDir;
    Fd folder;
    FileOps::EntryStatus folderStatus;
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        if (!list.IsChecked(row))
            continue;
        const ListedPath listed = list.Listed(row);
        if (listed.spent || listed.entry.kind != FileOps::EntryKind::RegularFile)
            continue;
        if (listed.dir != lastDir || !folder) {
            lastDir = listed.dir;
            folder = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
            FileOps::Status(folder, &folderStatus);
        }
        FileOps::EntryStatus status;
        if (!folder || folderStatus.identity != listed.folder || !FileOps::StatusAt(folder, listed.name, &status) ||
            status.identity != listed.entry)
            continue;
        Names& names = inodes[qMakePair(status.identity.device, status.identity.inode)];
        names.links = status.links;
        ++names.listed;
    }
    int count = 0;
    for (const Names& names : std::as_const(inodes))
        count += names.links > names.listed ? 1 : 0;
    return count;
}
