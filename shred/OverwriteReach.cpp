#include "shred/OverwriteReach.h"

#include "platform/FileOps.h"
#include "shred/ShredList.h"

UnreachableFiles CountUnreachableFiles(const ShredList& list, int rows)
{
    UnreachableFiles files;
    // Rows of one folder follow each other: its file system is asked once.
    QByteArray lastDir;
    Fd folder;
    FileOps::Overwritability kind = FileOps::Overwritability::InPlace;
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        if (!list.IsChecked(row))
            continue;
        const ListedPath listed = list.Listed(row);
        if (listed.entry.kind != FileOps::EntryKind::RegularFile)
            continue;
        if (listed.dir != lastDir || !folder) {
            lastDir = listed.dir;
            folder = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
            kind = FileOps::OverwritabilityOf(folder);
        }
        FileOps::EntryStatus status;
        if (!FileOps::Status(folder, &status) || status.identity != listed.folder)
            continue;
        if (!FileOps::StatusAt(folder, listed.name, &status) || status.identity != listed.entry)
            continue;
        if (kind == FileOps::Overwritability::CopyOnWrite)
            ++files.copyOnWrite;
        else if (kind == FileOps::Overwritability::Remote)
            ++files.remote;
    }
    return files;
}
