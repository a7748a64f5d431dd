#pragma once

#include "platform/Fd.h"
#include "shred/FolderFlushes.h"
#include "shred/ListedPath.h"

#include <QByteArray>

// Removing a shredded entry so that neither its size nor its name stays on
// the disk. A removal that never reaches the disk leaves the folder's blocks
// as they were last written, names included (for good, when the folder itself
// is removed next), so the folder is flushed after the removal: at once, or
// once for all the entries removed from it (FolderFlushes). Before it the
// entry is renamed inside its folder to names of its own length and then
// shorter, on file systems whose folders keep a removed entry's bytes where it
// was and give the slot to the next entry that fits; elsewhere the renames
// would only leave more copies of the names (FileOps::NameScrubOf, measured
// per file system). Every step names the folder's descriptor, checks the
// entry's identity and never replaces another entry.

// Cuts the file to length 0, then removes it as RemoveScrubbedName does.
// contents is the file's open contents after its last flushed pass; it stays
// open (the caller's lease on it lasts until the file is gone). 0 when the
// file is gone, else the errno of the failed removal.
// With flushes, the folder's flush is left to them; without, it comes at once.
int RemoveScrubbedFile(const Fd& folder, const ListedPath& target, const Fd& contents, FolderFlushes* flushes);

// Whether the entry's name is scrubbed before it goes. Keep: where a rename
// would itself make a copy (an overlay copies a lower-layer entry up to rename
// it) and the name stays in the lower layer anyway.
enum class Names
{
    Scrub,
    Keep,
};

// Renames and removes the entry (rmdir for a folder), then flushes the
// folder. When a rename is refused the entry is still removed, under the name
// it has then; when the removal fails after a rename, the entry gets its own
// name back unless that name was taken meanwhile. 0 when the entry is gone,
// else the errno of the failed removal (ESTALE: the name names another file).
int RemoveScrubbedName(const Fd& folder, const ListedPath& target, FolderFlushes* flushes, Names names = Names::Scrub);
