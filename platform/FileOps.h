#pragma once

#include "platform/Fd.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

// File-system operations as the shredder needs them. A path string is read once,
// when something is listed; every later step names a descriptor of the folder
// and checks an identity taken at listing, so a name swapped for a link or for
// another file in between is refused instead of followed. Nothing here follows
// a symbolic link, blocks on a FIFO, or opens anything but a regular file for
// reading or writing. Paths are the file system's native bytes.
namespace FileOps {

enum class EntryKind
{
    Missing,     // no directory entry of that name
    Folder,      // a real directory (never a link to one)
    RegularFile, // a regular file (never a link to one)
    Special,     // a symbolic link, FIFO, socket or device node
};

// What a directory entry is: the same identity means the same file.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    EntryKind kind = EntryKind::Missing;

    bool Exists() const { return kind != EntryKind::Missing; }
    bool operator==(const FileIdentity&) const = default;
};

struct EntryStatus
{
    FileIdentity identity;
    quint64 size = 0;
    quint32 permissions = 0; // the mode's 07777 bits
};

// --- Looking up ---------------------------------------------------------------

// fstat of an open descriptor (of any kind, O_PATH included).
bool Status(const Fd& fd, EntryStatus* status);
// fstatat without following a link. False (and a Missing identity) when there
// is no such entry or it cannot be looked at.
bool StatusAt(const Fd& folder, const QByteArray& name, EntryStatus* status);
// lstat, or stat when followLinks: for places named by the program itself
// (guarded folders, its own files), never to act on a listed path.
bool StatusOfPath(const QByteArray& path, bool followLinks, EntryStatus* status);

// --- Paths --------------------------------------------------------------------

// The current folder's absolute path; empty when it cannot be had.
QByteArray CurrentFolder();
// The user's home folder: $HOME, else the user database's entry, else "/".
QByteArray HomeFolder();
// The real absolute path of a folder (links, "." and ".." resolved, as the
// kernel resolves them); empty when it does not resolve to a folder.
QByteArray RealFolder(const QByteArray& path);

// --- Opening ------------------------------------------------------------------

enum class FolderUse
{
    Reference, // names entries relative to it (O_PATH): open, look up, remove
    List,      // also reads its entries
};

// Opens an absolute folder path without following a link in any component
// (openat2 with RESOLVE_NO_SYMLINKS, else one no-follow component at a time).
Fd OpenFolder(const QByteArray& absolutePath, FolderUse use);
// Opens one entry of a folder as a reference (O_PATH, no link followed) and
// checks that it is the expected file. Invalid on any mismatch.
Fd OpenEntry(const Fd& folder, const QByteArray& name, const FileIdentity& expected);
// A sub-folder, checked against the expected identity.
Fd OpenSubfolder(const Fd& folder, const QByteArray& name, const FileIdentity& expected, FolderUse use);

enum class Access
{
    Read,
    ReadWrite,
};

// Opens the contents of a regular file from its checked reference, without a
// second look-up by name, so nothing but that very inode can be opened. Never
// truncates or creates. Invalid for anything but a regular file.
Fd OpenContents(const Fd& entry, Access access);

// True unless no other process holds the file open. Tested with a write lease,
// which only the sole opener can take; any refusal but the file system having
// no leases counts as "in use", so a doubt never lets a file be written.
bool HeldOpenElsewhere(const Fd& file);

// Whether overwriting a file in place reaches the blocks that held its data.
enum class Overwritability
{
    InPlace,     // the blocks are written over where they are
    CopyOnWrite, // copy-on-write or log-structured: new blocks, the old ones stay
    Remote,      // network or FUSE: where the bytes go is not ours to know
};
// Decided by the file system that holds a folder (fstatfs): btrfs, zfs,
// bcachefs, f2fs and nilfs2 write elsewhere; nfs, cifs/smb and FUSE (fuse.*
// and fuseblk) are remote. Anything else, or no answer, counts as in place.
Overwritability OverwritabilityOf(const Fd& folder);

// True for files and folders of kernel file systems (proc, sysfs, debugfs,
// tracefs, securityfs, configfs, cgroup, efivarfs, pstore, bpf, devpts,
// devtmpfs, mqueue): writing or removing there changes the system, not data.
bool IsOnPseudoFileSystem(const Fd& fd);

// --- Changing -----------------------------------------------------------------

// Adds the owner's write bit to a checked reference of a regular file or a
// folder, keeping the other bits; links and special files are left alone.
bool AddOwnerWrite(const Fd& entry);

// Removes one entry of a folder (rmdir for a folder, unlink otherwise) after
// checking that the name still names the expected file.
bool RemoveEntryAt(const Fd& folder, const QByteArray& name, const FileIdentity& expected);

// pwrite of the whole range; false on a failed or short write.
bool WriteAt(const Fd& file, quint64 offset, const char* data, quint64 size);
// fdatasync: the file's data reaches the device.
bool FlushData(const Fd& file);
// Cuts an open regular file to length 0 (its blocks are freed, its size no
// longer tells anything).
bool TruncateFile(const Fd& file);

enum class Rename
{
    Done,
    Taken,  // the new name exists already: nothing changed
    Failed, // the entry is not the expected file, or the rename was refused
};
// Renames one entry inside its folder to a name that must not exist yet
// (renameat2 with RENAME_NOREPLACE: nothing is ever replaced), after checking
// that the old name still names the expected file.
Rename RenameAt(const Fd& folder, const QByteArray& from, const QByteArray& to, const FileIdentity& expected);
// fsync of the folder itself: its entries, as they are now, reach the device.
// Works on a reference (O_PATH) of the folder.
bool FlushFolder(const Fd& folder);
// A second descriptor of the same open folder or file, owned by the caller.
Fd Duplicate(const Fd& fd);

enum class Writeback
{
    Done,
    Unsupported, // the file system has no ranged writeback; FlushData still works
    Failed,
};
// Starts writing a range to the device, and with wait, waits for it to land.
Writeback SyncRange(const Fd& file, quint64 offset, quint64 size, bool wait);

// --- Listing ------------------------------------------------------------------

// Calls onEntry with each entry name of a folder opened for FolderUse::List, in
// the file system's order, hidden entries included, "." and ".." skipped.
// onEntry returns false to stop early. False when the folder cannot be read.
bool ListFolder(const Fd& folder, const std::function<bool(const QByteArray& name)>& onEntry);

// --- The program's own files --------------------------------------------------

// What a path names, by lstat. A name ending in '/' names a real folder or
// nothing: a link is never resolved through a trailing separator.
EntryKind Lookup(const QByteArray& path);
// unlink of one entry (a link itself, never its target), for files the program
// writes for itself.
bool RemoveEntry(const QByteArray& path);
// The contents of the regular file at path, opened the way such a file is
// changed: for reading and writing, never through a link, never waiting on a
// FIFO. Nothing is written. Empty when it is missing, not a regular file, not
// openable so or larger than limit. permissions, when given, gets its mode bits.
std::optional<QByteArray> ReadChangeableFile(const QByteArray& path, qint64 limit, unsigned* permissions = nullptr);

// --- Test seams ---------------------------------------------------------------

// The changes made through this namespace, reported to an observer before each
// is made.
enum class Step
{
    Write,       // WriteAt
    FlushData,   // FlushData
    Truncate,    // TruncateFile
    Rename,      // RenameAt: name to newName
    FlushFolder, // FlushFolder
    Remove,      // RemoveEntryAt: name
};
using StepObserver = std::function<void(Step step, const QByteArray& name, const QByteArray& newName)>;
// An empty function stops observing. The observer may be called from a helper
// thread of the engine while the calling thread waits.
void SetStepObserver(StepObserver observer);

// OverwritabilityOf answers as told for folders on this device (st_dev), to
// try the other kinds of file system on a temporary folder.
void ForceOverwritability(quint64 device, Overwritability answer);
void ClearForcedOverwritability();

} // namespace FileOps
