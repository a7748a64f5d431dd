#pragma once

#include "platform/Fd.h"

#include <QList>
#include <QPair>
#include <QtGlobal>

// Where a file's data lies on its volume, as the file system tells it
// (FIEMAP): the engine compares where the passes landed with where the
// contents were, and learns what no overwrite of the file can reach.
namespace FileOps {

struct Extents
{
    bool known = false; // the file system told (FUSE, tmpfs and NFS do not)
    // Byte ranges [from, to) in the volume's own address space, sorted and
    // merged. Data still waiting to be placed (delayed allocation) is flushed
    // first, so it has its place.
    QList<QPair<quint64, quint64>> ranges;
    bool inlineData = false; // a small file's data kept in the file system's metadata
    bool shared = false;     // shared with a snapshot or a copy (reflink)

    // Every byte of other's ranges lies in these.
    bool Covers(const Extents& other) const;
    // The union of both.
    void Add(const Extents& other);
};

// The extents of an open regular file; not known when the file system does
// not tell.
Extents ExtentsOf(const Fd& file);

} // namespace FileOps
