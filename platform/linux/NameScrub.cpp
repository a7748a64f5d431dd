/*
 * Picks a NameScrub for a folder from the type of file system it sits on. A value set through
 * ForceNameScrub overrides that check for the whole process until it is cleared with an empty
 * optional.
 */
#include "platform/NameScrub.h"

#include <atomic>
#include <linux/magic.h>
#include <sys/statfs.h>

namespace FileOps {

namespace {

// -1: none forced; else the forced NameScrub.
std::atomic<int> g_forced{-1};

} // namespace

NameScrub NameScrubOf(const Fd& folder)
{
    // A relaxed load is enough because only this one value is read, and nothing else depends on
    // its order.
    const int forced = g_forced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<NameScrub>(forced);
    struct statfs fs;
    // A null folder or a failed fstatfs gives Renames, the same answer as any file system not
    // listed below.
    if (!folder || ::fstatfs(folder.Get(), &fs) != 0)
        return NameScrub::Renames;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case XFS_SUPER_MAGIC:
    case EXT4_SUPER_MAGIC: // also ext2 and ext3, which share it
    case BTRFS_SUPER_MAGIC:
        return NameScrub::RemoveOnly;
    default:
        return NameScrub::Renames;
    }
}

void ForceNameScrub(std::optional<NameScrub> scrub)
{
    g_forced = scrub ? static_cast<int>(*scrub) : -1;
}

} // namespace FileOps
