/*
 * Walks the checked regular files, asks FileOps::ReachOf about each one, and tallies those out of
 * reach, unknown or with an unconfirmed overlay into groups matched on kind, file system and mount
 * point; TotalFiles sums the groups.
 */
#include "shred/OverwriteReach.h"

#include "shred/CheckedFiles.h"

#include <algorithm>

QList<UnreachableGroup> CountUnreachableFiles(const ShredList& list, int rows)
{
    QList<UnreachableGroup> groups;
    // This cache is shared by every ReachOf call of this walk.
    MountTable::Cache mounts;
    ForEachCheckedFile(list, rows, [&](const Fd& folder, const ListedPath& listed, const FileOps::EntryStatus&) {
        const FileOps::Reach reach = FileOps::ReachOf(folder, listed.name, listed.entry, &mounts);
        // A read-only mount refuses its files anyway, each with that reason.
        if (reach.readOnly || (!reach.OutOfReach() && !reach.Unknown() && !reach.OverlayUnconfirmed()))
            return;
        // A linear search keeps the groups in first-met order, and two files on one mount with
        // different verdicts land in separate groups.
        auto group = std::find_if(groups.begin(), groups.end(), [&reach](const UnreachableGroup& known) {
            return known.kind == reach.kind && known.fileSystem == reach.fileSystem &&
                   known.mountPoint == reach.mountPoint;
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), {reach.kind, reach.fileSystem, reach.mountPoint, 0});
        ++group->files;
    });
    return groups;
}

int TotalFiles(const QList<UnreachableGroup>& groups)
{
    int total = 0;
    for (const UnreachableGroup& group : groups)
        total += group.files;
    return total;
}
