/*
 * Walks the list's first rows and hands visit only the checked, unspent regular-file rows whose
 * folder and file identities still match what was listed. One folder descriptor stays open across
 * consecutive rows of the same folder.
 */
#include "shred/CheckedFiles.h"

#include "shred/ShredList.h"

void ForEachCheckedFile(const ShredList& list, int rows, const CheckedFileVisitor& visit)
{
    QByteArray lastDir;
    Fd folder;
    FileOps::EntryStatus folderStatus;
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        if (!list.IsChecked(row))
            continue;
        const ListedPath listed = list.Listed(row);
        if (listed.spent || listed.entry.kind != FileOps::EntryKind::RegularFile)
            continue;
        // The folder is reopened on a new folder path or after a failed open, so a folder that
        // could not be opened is tried again for each of its rows.
        if (listed.dir != lastDir || !folder) {
            lastDir = listed.dir;
            folder = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
            if (!FileOps::Status(folder, &folderStatus))
                folder.Reset();
        }
        FileOps::EntryStatus status;
        if (!folder || folderStatus.identity != listed.folder || !FileOps::StatusAt(folder, listed.name, &status) ||
            status.identity != listed.entry)
            continue;
        visit(folder, listed, status);
    }
}
