#pragma once

#include "platform/Fd.h"
#include "platform/FileOps.h"
#include "shred/ListedPath.h"

#include <functional>

class ShredList;

// Calls visit for each of the first `rows` rows that is checked, not spent,
// and names a regular file now: still in the folder it was listed in, still
// the listed file. visit gets that folder open (once for the rows of one
// folder, which follow each other), the row's listing and the file's status.
using CheckedFileVisitor =
    std::function<void(const Fd& folder, const ListedPath& listed, const FileOps::EntryStatus& status)>;
void ForEachCheckedFile(const ShredList& list, int rows, const CheckedFileVisitor& visit);
