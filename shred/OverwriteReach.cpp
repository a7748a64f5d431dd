#include "shred/OverwriteReach.h"

#include "shred/ShredList.h"

QList<UnreachableGroup> CountUnreachableFiles(const ShredList& list, int rows)
{
    QList<UnreachableGroup> groups;
    MountTable::Cache mounts;
    // Rows of one folder follow each other: it is opened once for them.
    QByteArray lastDir;
    Fd folder;
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        if (!list.IsChecked(row))
            continue;
        const ListedPath listed = list.Listed(row);
        if (listed.spent || listed.entry.kind != FileOps::EntryKind::RegularFile)
            continue;
        if (listed.dir != lastDir || !folder) {
            lastDir = listed.dir;
            folder = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
        }
        FileOps::EntryStatus status;
        if (!FileOps::Status(folder, &status) || status.identity != listed.folder)
            continue;
        if (!FileOps::StatusAt(folder, listed.name, &status) || status.identity != listed.entry)
            continue;
        const FileOps::Reach reach = FileOps::ReachOf(folder, listed.name, listed.entry, &mounts);
        // A read-only mount refuses its files anyway, each with that reason.
        if (reach.readOnly || (!reach.OutOfReach() && !reach.Unknown()))
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&reach](const UnreachableGroup& known) {
            return known.kind == reach.kind && known.fileSystem == reach.fileSystem &&
                   known.mountPoint == reach.mountPoint;
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), {reach.kind, reach.fileSystem, reach.mountPoint, 0});
        ++group->files;
    }
    return groups;
}

int TotalFiles(const QList<UnreachableGroup>& groups)
{
    int total = 0;
    for (const UnreachableGroup& group : groups)
        total += group.files;
    return total;
}
