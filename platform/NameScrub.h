#pragma once

#include "platform/Fd.h"

#include <optional>

// How a removed entry's name is best taken off the disk, per file system, as
// measured on raw images against a plain removal (bench/residue.sh, several
// runs each): which stand-in renames leave fewer copies of the name than
// removing it under its own name.
namespace FileOps {

enum class NameScrub
{
    // Renamed inside its folder to stand-ins of its own length, then shorter,
    // down to one character, then removed: where a folder keeps a removed
    // entry's bytes and gives the slot to the next entry that fits, each
    // stand-in covers the name before it. exFAT (exfat-fuse) keeps a removed
    // entry set's name and NTFS (ntfs-3g) a removed index entry: 0 names
    // left against 6 after rm on exFAT, 11 against 18 on NTFS, every run.
    Renames,
    // Removed under its own name. ext4 wipes a removed entry's name itself,
    // XFS logs the folder with every change to it and btrfs writes its
    // changed metadata anew: there each stand-in is only one more state of the
    // folder, with the names still in it, for the journal or log to keep
    // (XFS: 13 or 14 names left with stand-ins, 12 without and after rm).
    RemoveOnly,
};

// The scrub for entries of the folder's file system.
NameScrub NameScrubOf(const Fd& folder);

// Test and bench seam: every folder gets scrub, or its own again (nullopt).
void ForceNameScrub(std::optional<NameScrub> scrub);

} // namespace FileOps
