/*
 * Counts the inodes reached through checked regular files whose link count exceeds the number of
 * checked rows naming them, keying each inode by its device and inode number.
 */
#include "shred/OtherNames.h"

#include "shred/CheckedFiles.h"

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
    ForEachCheckedFile(list, rows, [&inodes](const Fd&, const ListedPath&, const FileOps::EntryStatus& status) {
        Names& names = inodes[qMakePair(status.identity.device, status.identity.inode)];
        names.links = status.links;
        ++names.listed;
    });
    int count = 0;
    for (const Names& names : std::as_const(inodes))
        count += names.links > names.listed ? 1 : 0;
    return count;
}
