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

// What a directory entry is: the same identity means the same file. An inode
// number alone is no identity: ext4 and xfs give a freed number to the next
// file made, so the identity also holds what the file system keeps to tell
// such files apart: the birth time from statx, and the inode generation
// (FS_IOC_GETVERSION), which only a descriptor opened for reading or writing
// can be asked for. Measured on Linux 6.18:
//   ext4 (256-byte inodes)  birth time, generation (random per inode)
//   ext4 (128-byte inodes)  generation only
//   xfs (v5)                birth time, generation (random per inode)
//   btrfs                   birth time, generation (the transaction that made it)
//   tmpfs                   birth time only
//   overlayfs               neither: its birth times are the layers' inodes',
//                           and change when an entry is copied up
// A bind mount changes neither; it is told apart by EntryStatus::mountId.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    EntryKind kind = EntryKind::Missing;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
    bool hasBirth = false; // the file system reports birth times
    quint32 generation = 0;
    bool hasGeneration = false; // taken from an open descriptor

    bool Exists() const { return kind != EntryKind::Missing; }
    // The birth time is reported for every look at a file or for none; the
    // generation is compared where both sides could take it.
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && kind == other.kind && hasBirth == other.hasBirth &&
               birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds &&
               (!hasGeneration || !other.hasGeneration || generation == other.generation);
    }
};

struct EntryStatus
{
    FileIdentity identity;
    quint64 size = 0;
    quint32 permissions = 0; // the mode's 07777 bits
    quint32 owner = 0;       // uid
    quint64 links = 0;       // names of the inode
    // The mount it was reached through: a bind mount of a folder on the same
    // device has an id of its own. 0 when the kernel does not tell.
    quint64 mountId = 0;
    bool mountRoot = false;  // the root of a mount (a mount point as reached by name)
    bool immutable = false;  // chattr +i: nothing changes it, nobody removes it
    bool appendOnly = false; // chattr +a: written only at its end; a folder loses no entry

    // Reached through another mount than a folder with this status.
    bool IsMountPointBelow(const EntryStatus& folder) const;
};

// --- Looking up ---------------------------------------------------------------

// statx of an open descriptor (of any kind, O_PATH included); the generation
// too when the descriptor is open for reading or writing.
bool Status(const Fd& fd, EntryStatus* status);
// statx without following a link or triggering an automount. False (and a
// Missing identity) when there is no such entry or it cannot be looked at.
bool StatusAt(const Fd& folder, const QByteArray& name, EntryStatus* status);
// lstat, or stat when followLinks: for places named by the program itself
// (guarded folders, its own files), never to act on a listed path.
bool StatusOfPath(const QByteArray& path, bool followLinks, EntryStatus* status);

// --- Paths --------------------------------------------------------------------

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
// truncates or creates, never waits for another process's lease. Invalid for
// anything but a regular file, with errno set: ESTALE when what opened is not
// the expected file (its generation included), EWOULDBLOCK when another
// process holds a lease on it.
Fd OpenContents(const Fd& entry, Access access, const FileIdentity& expected);
Fd OpenContents(const Fd& entry, Access access);

// 0 when an entry of this folder can be removed by this process, else why
// not: EROFS (read-only file system), EACCES (the folder is not writable and
// searchable for us), EPERM (the folder or the entry is immutable or
// append-only, or the folder is sticky and neither it nor the entry is ours).
int RemovalRefusal(const Fd& folder, const EntryStatus& folderStatus, const EntryStatus& entryStatus);
// The inode's attribute flags (chattr: FS_NOCOW_FL, FS_JOURNAL_DATA_FL, ...),
// asked through a descriptor open for reading or writing.
std::optional<int> InodeFlags(const Fd& contents);

// True for files and folders of kernel file systems (proc, sysfs, debugfs,
// tracefs, securityfs, configfs, cgroup, efivarfs, pstore, bpf, devpts,
// devtmpfs, mqueue): writing or removing there changes the system, not data.
bool IsOnPseudoFileSystem(const Fd& fd);

// --- Changing -----------------------------------------------------------------

// Adds the owner's write bit to a checked reference of a regular file or a
// folder, keeping the other bits; links and special files are left alone.
bool AddOwnerWrite(const Fd& entry);
// Sets the 07777 bits of a regular file or folder (to put back a mode).
bool SetPermissions(const Fd& entry, quint32 permissions);

// Removes one entry of a folder (rmdir for a folder, unlink otherwise) after
// checking that the name still names the expected file. False with errno set
// (ESTALE when the name names another file).
bool RemoveEntryAt(const Fd& folder, const QByteArray& name, const FileIdentity& expected);

// pwrite of the whole range; false on a failed or short write (a short write
// sets errno to ENOSPC).
bool WriteAt(const Fd& file, quint64 offset, const char* data, quint64 size);
// read of the file from its offset to its end into data; false with errno
// set when a read fails, EFBIG when it holds more than limit bytes.
bool ReadAll(const Fd& file, qint64 limit, QByteArray* data);
// write of all of data at the file's offset, going on after a short write;
// false with errno set when the file takes no more. For small files of our
// own (settings, trash records): the engine's writes go through WriteAt.
bool WriteAll(const Fd& file, const QByteArray& data);
// fdatasync: the file's data reaches the device.
bool FlushData(const Fd& file);
// syncfs: the file system the descriptor is on commits everything written to
// it (a btrfs transaction, an f2fs checkpoint), so that blocks freed until now
// can be used again.
bool CommitFileSystem(const Fd& fd);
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
// that the old name still names the expected file. Where the file system
// takes no RENAME_NOREPLACE, the new name is looked up first and the rename
// made without the flag.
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

// --- Test seams ---------------------------------------------------------------

// The changes made through this namespace, reported to an observer before each
// is made.
enum class Step
{
    Write,       // WriteAt
    FlushData,   // FlushData
    Commit,      // CommitFileSystem
    Truncate,    // TruncateFile
    Rename,      // RenameAt: name to newName
    FlushFolder, // FlushFolder
    Remove,      // RemoveEntryAt: name
};
using StepObserver = std::function<void(Step step, const QByteArray& name, const QByteArray& newName)>;
// An empty function stops observing. The observer may be called from a helper
// thread of the engine while the calling thread waits.
void SetStepObserver(StepObserver observer);

// OpenFolder resolves one component at a time even where openat2 works, as it
// does on kernels without it; false goes back to openat2.
void ForceFolderOpenByComponents(bool force);

} // namespace FileOps
