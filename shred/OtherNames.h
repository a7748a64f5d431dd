#pragma once

class ShredList;

// Among the first `rows` rows, the checked ones that name a regular file now
// (still in the folder it was listed in, still the listed file) whose inode
// also has names that no checked row holds: hard links outside the list. Their
// content is zeroed under those names too; only the listed names go.
int CountFilesWithOtherNames(const ShredList& list, int rows);
