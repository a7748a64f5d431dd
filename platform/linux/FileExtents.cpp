/*
 * Reads where a file's data lies on its device through FIEMAP, 256 extents per call, and merges
 * the byte ranges into sorted, disjoint ones. Inline and shared data are only flagged. Covers and
 * Add then compare and combine such sets.
 */
#include "platform/FileExtents.h"

#include <algorithm>
#include <cstring>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>

namespace FileOps {

namespace {

using Range = QPair<quint64, quint64>;

// Ranges are half-open; touching ones join as well, so (0,10), (5,20) and (20,30) become (0,30).
QList<Range> Merged(QList<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    QList<Range> merged;
    for (const Range& range : ranges) {
        if (!merged.isEmpty() && range.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged << range;
    }
    return merged;
}

} // namespace

// Each of the other's ranges must fit inside one of ours; an empty other is always covered.
bool Extents::Covers(const Extents& other) const
{
    for (const Range& range : other.ranges) {
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&range](const Range& mine) {
            return mine.first <= range.first && range.second <= mine.second;
        });
        if (!inside)
            return false;
    }
    return true;
}

void Extents::Add(const Extents& other)
{
    // A combination is known only when both parts were.
    known = known && other.known;
    inlineData = inlineData || other.inlineData;
    shared = shared || other.shared;
    ranges = Merged(ranges + other.ranges);
}

Extents ExtentsOf(const Fd& file)
{
    Extents extents;
    constexpr __u32 kBatch = 256;
    const size_t size = sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent);
    std::unique_ptr<char[]> buffer(new char[size]);
    auto* map = reinterpret_cast<struct fiemap*>(buffer.get());
    QList<Range> ranges;
    quint64 start = 0;
    for (;;) {
        std::memset(buffer.get(), 0, size);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // The flag writes delayed data out first, so that it has a place to report.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        // Any failing call drops everything found so far and returns a default Extents.
        if (::ioctl(file.Get(), FS_IOC_FIEMAP, map) != 0)
            return Extents();
        // A call that maps nothing means the end of the file has been passed.
        bool last = map->fm_mapped_extents == 0;
        for (__u32 i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_DATA_INLINE)
                extents.inlineData = true;
            else if (!(extent.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)))
                ranges << Range(extent.fe_physical, extent.fe_physical + extent.fe_length);
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                extents.shared = true;
            // The next batch asks from the end of the last extent seen.
            start = extent.fe_logical + extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                last = true;
        }
        if (last)
            break;
    }
    extents.known = true;
    extents.ranges = Merged(ranges);
    return extents;
}

} // namespace FileOps
