#pragma once

#include <QString>

#include <functional>

// File-system operations with the semantics the shredder needs: nothing here
// ever follows a symbolic link, blocks on a FIFO, or opens anything but a
// regular file for reading or writing.
namespace FileOps {

enum class EntryKind
{
    Missing,     // no directory entry of that name
    Folder,      // a real directory (never a link to one)
    RegularFile, // a regular file (never a link to one)
    Special,     // a symbolic link, FIFO, socket or device node
};

// Looks the entry up with lstat. A name ending in '/' names a real folder or
// nothing: a link is never resolved through a trailing separator, here nor in
// AddOwnerWrite and ListFolder.
EntryKind Lookup(const QString& path);

// Paths this long or longer (in UTF-16 code units) are refused by OpenExclusive.
constexpr int kMaxPathUnits = 260;

// Opens an existing regular file that no other process holds open, for reading
// or for reading and writing. Returns the descriptor, or -1 with errno set:
// ENAMETOOLONG for a path of kMaxPathUnits or more, ELOOP for a symbolic link,
// EBUSY for anything that is not a regular file or is held open elsewhere.
// Never truncates and never creates.
int OpenExclusive(const QString& path, bool forWriting);

// Adds the owner's write bit, keeping the other mode bits. Only real files and
// folders are changed; links and special files are left alone.
bool AddOwnerWrite(const QString& path);

// rmdir: removes an empty folder only.
bool RemoveFolder(const QString& path);

// unlink: removes one directory entry (a file, or a link itself, never its target).
bool RemoveEntry(const QString& path);

// Calls onEntry for each entry of one folder in the file system's order,
// hidden entries included, "." and ".." skipped. isFolder is true only for real
// directories; a link to a folder is reported as a non-folder and never entered.
// onEntry returns false to stop the listing early. Returns false when the path
// cannot be opened as a folder (missing, not a folder, a link, no access).
bool ListFolder(const QString& path, const std::function<bool(const QString& name, bool isFolder)>& onEntry);

} // namespace FileOps
