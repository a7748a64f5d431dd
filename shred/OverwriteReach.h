#pragma once

#include "platform/FileReach.h"

#include <QByteArray>
#include <QList>

class ShredList;

// Checked files of one file system whose old contents overwriting does not
// reach, or cannot be known to reach (see FileOps::ReachOf).
struct UnreachableGroup
{
    FileOps::ReachKind kind = FileOps::ReachKind::InPlace;
    QByteArray fileSystem; // as FileOps::Reach names it
    QByteArray mountPoint; // where it is mounted; empty when not known
    int files = 0;
};

// Among the first `rows` rows, the checked ones that name a regular file now
// (still in the folder it was listed in, still the listed file) on a mount
// that can be written, grouped by mount point and verdict, in the order first
// met. Each file is judged for itself; files are opened only for reading.
QList<UnreachableGroup> CountUnreachableFiles(const ShredList& list, int rows);

int TotalFiles(const QList<UnreachableGroup>& groups);
