#pragma once

#include <QtGlobal>

class ShredList;

// Checked rows whose files lie where overwriting does not reach the blocks
// that held their data (see FileOps::Overwritability).
struct UnreachableFiles
{
    int copyOnWrite = 0; // copy-on-write or log-structured file systems
    int remote = 0;      // network and FUSE file systems

    int Total() const { return copyOnWrite + remote; }
};

// Counts, among the first `rows` rows, the checked ones that name a regular
// file now: still in the folder it was listed in, still the listed file. Each
// file is judged by its folder's file system. Nothing is opened but folders.
UnreachableFiles CountUnreachableFiles(const ShredList& list, int rows);
