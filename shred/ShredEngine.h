#pragma once

#include "platform/MountTable.h"
#include "shred/ListedPath.h"
#include "shred/PassCount.h"
#include "shred/ShredOutcome.h"

class FolderFlushes;

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// The unit of overwriting, of the stop checks and of the progress.
constexpr quint64 SHRED_BLOCK_SIZE = 10240;

// What the engine drives while it works on one path. Every member may be left
// empty. The engine runs on the caller's (the window's) thread.
struct ShredHooks
{
    // How many times a file is overwritten; read once, as the file starts.
    quint32 passCount = kDefaultPassCount;
    // Called before each block; keeps the window alive (the dialog pumps its
    // event loop here, time-sliced). Handlers run from here may set the stop.
    std::function<void()> pump;
    // The dialog's stop request, examined before each pass and each block.
    std::function<bool()> stopRequested;
    // Shows the status line with its text ("正在粉碎: <name>").
    std::function<void(const QString& text)> showStatus;
    std::function<void()> hideStatus;
    // Progress bar position, 0 to 100.
    std::function<void(int position)> setProgress;
    // A run's folder flushes, shared by its rows (see FolderFlushes); without
    // them each removal flushes its folder at once.
    FolderFlushes* folderFlushes = nullptr;
    // A run's mounts, looked up once each for all its rows; without them the
    // mount table is read for each file.
    MountTable::Cache* mounts = nullptr;
    // True for a folder the run removes itself later (a checked row of it
    // comes after this one): when only its missing write bit keeps an entry
    // from being removed, and the folder is ours, the bit is added first.
    std::function<bool(const FileOps::FileIdentity& folder)> isListedFolder;
};

// Shreds what a row names, and only that: its folder is opened again and must
// be the folder it was listed in, the entry must still be the listed file, and
// every step goes through the folder's descriptor. A regular file is
// overwritten in place with zeros passCount times, each pass flushed to the
// device, then cut to length 0 and deleted; an empty folder is removed; a link
// or special file is removed itself without writing through it. Every removal
// first renames the entry to shorter and shorter names, so that its name does
// not stay in the folder's blocks (see ScrubbedRemoval.h).
//
// How the passes reach the old contents is judged per file (FileOps::ReachOf):
// in place; or, where freed blocks are taken again only after the file system
// commits (btrfs, f2fs), with a commit between passes. Where the contents were
// before the first pass is compared with where the passes landed (FIEMAP), and
// the outcome says what may remain: old blocks no pass landed on, the journal's
// copy (data=journal), a tiny file's data kept in metadata, extents shared with
// a snapshot or a copy. Where overwriting cannot reach them at all (zfs,
// bcachefs, log-structured f2fs and nilfs2, the lower layer of an overlay),
// the file is removed without a byte written or its mode changed, and the
// outcome says "only deleted"; where nobody here can tell (network, FUSE), it
// is overwritten and removed, and the outcome says that it is unconfirmed.
//
// All or nothing, decided before the first byte: a spent row, a file replaced
// since it was listed, a mount point, anything on a kernel file system, an
// entry that cannot be removed (its folder not writable for us, immutable or
// append-only, a sticky folder, a read-only mount) and a file another program
// has open are refused with nothing changed: content, length and mode. From
// that check to its removal a file is held under a write lease: a program that
// opens it meanwhile stops it, and its mode is put back. A file given up part
// way keeps its name and length.
//
// Returns 1 when shredded, 0 when not; outcome, when given, gets the reason.
int ShredPath(const ListedPath& target, const ShredHooks& hooks, ShredOutcome* outcome = nullptr);
