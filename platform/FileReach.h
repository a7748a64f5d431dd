#pragma once

#include "platform/FileOps.h"
#include "platform/MountTable.h"

#include <QByteArray>

// Whether writing a file in place reaches the blocks that hold its data now,
// judged for the file itself, not only for the kind of file system it is on.
namespace FileOps {

enum class ReachKind
{
    InPlace,       // the blocks are written over where they are
    AfterCommit,   // btrfs (a file without NOCOW), f2fs updating out of place: a write goes to
                   // new blocks, and the freed ones are taken again once the file system commits
    CopyOnWrite,   // zfs, bcachefs: every write goes to new blocks
    LogStructured, // f2fs with mode=lfs, nilfs2: every write is appended elsewhere
    DataJournal,   // ext4 journalling data: written in place, with a copy in the journal first
    OverlayLower,  // overlayfs, the file only in a lower layer: opening it for writing copies it up
    // overlayfs, the upper layer out of this process's sight (a container, a
    // chroot), the overlay itself telling the layer:
    OverlayLowerCopy,   // a lower layer holds the file, or what it was copied up from: only an upper copy is reached
    OverlayUpperUnseen, // only in the upper layer, on a file system that cannot be seen from here
    OverlayUnknown,     // the overlay does not tell: an old copy may stay in a lower layer
    Network,            // nfs, cifs/smb: the other computer decides where the bytes go
    Fuse,               // FUSE not on a local block device (sshfs, bindfs, ...): its program decides
};

struct Reach
{
    ReachKind kind = ReachKind::InPlace;
    // The file system the verdict is about, as mount names it ("btrfs",
    // "nfs4", "fuse.sshfs"); "ext4 data=journal" or "ext4 chattr +j" for data
    // journalling; "overlay" for a file in a lower layer.
    QByteArray fileSystem;
    // Where the file system the file was reached through is mounted (an
    // overlay's own mount point for its layers); empty when not known.
    QByteArray mountPoint;
    bool readOnly = false; // mounted read-only: nothing there is written or removed

    // Overwriting certainly misses the old contents: the engine only removes
    // such a file, without writing it.
    bool OutOfReach() const
    {
        return kind == ReachKind::CopyOnWrite || kind == ReachKind::LogStructured || kind == ReachKind::OverlayLower;
    }
    // The passes reach the old blocks only when the file system commits
    // between them: the engine commits after each pass.
    bool CommitBetweenPasses() const { return kind == ReachKind::AfterCommit; }
    // Another program or computer decides where the bytes go: overwriting
    // may reach them or not, and nobody here can tell.
    bool Unknown() const { return kind == ReachKind::Network || kind == ReachKind::Fuse; }
    // Overwritten, but a copy may stay in an overlay's lower layer, or where
    // the writes land cannot be seen: never said to be shredded.
    bool OverlayUnconfirmed() const
    {
        return kind == ReachKind::OverlayLowerCopy || kind == ReachKind::OverlayUpperUnseen ||
               kind == ReachKind::OverlayUnknown;
    }
};

// Judges one entry of a folder, which must be the expected file:
//   btrfs        after a commit (a freed extent is taken again once its
//                transaction commits), unless the file has NOCOW (chattr +C),
//                which btrfs writes in place
//   f2fs         in place where the volume's in-place-update policy forces
//                it (ipu_policy), only deleted with mode=lfs (never in place),
//                else after a commit (freed blocks are taken again after a
//                checkpoint, and synchronous writes often update in place)
//   ext4         in place; data journalled (data=journal, or chattr +j on the
//                file) keeps a copy in the journal besides
//   overlayfs    a file not in the upper layer is out of reach (opening it for
//                writing makes a copy; the original stays in the lower layer);
//                one in the upper layer is judged on the upper file system,
//                and one copied up from a lower layer keeps its original
//                there. Where the upper layer's path cannot be reached (inside
//                a container or a chroot), the overlay's own file handle tells
//                an entry that is only in the upper layer from one with a
//                lower origin; where it tells nothing, the layer is unknown
//   fuseblk      in place: ntfs-3g and exfat-fuse, measured on raw images,
//                write a file's data where it was
//   fuse.*, nfs, cifs/smb   unknown
// Only a regular file is opened, for reading (its attribute flags); mounts are
// looked up in mounts when given, so a run reads the mount table once per mount.
Reach ReachOf(const Fd& folder, const QByteArray& name, const FileIdentity& expected,
              MountTable::Cache* mounts = nullptr);

// Test seam: ReachOf answers kind, with fileSystem, for everything on this
// device (st_dev), to try other file systems on a temporary folder.
void ForceReach(quint64 device, ReachKind kind, const QByteArray& fileSystem);
void ClearForcedReach();

} // namespace FileOps
