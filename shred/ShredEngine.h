#pragma once

#include "shred/ListedPath.h"

class FolderFlushes;

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// What a path is when the engine comes to it.
enum PathClass : int
{
    PATH_MISSING = 0,
    PATH_FOLDER = 1,
    PATH_FILE = 2,
};

// The unit of overwriting, of the stop checks and of the progress.
constexpr quint64 SHRED_BLOCK_SIZE = 10240;

// What the engine drives while it works on one path. Every member may be left
// empty. The engine runs on the caller's (the window's) thread.
struct ShredHooks
{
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
};

// Trims white space from a copy of the path and looks it up without following
// links: a real directory is a folder, any other entry a file.
int ClassifyPath(QByteArray path);

// Shreds what a row names, and only that: its folder is opened again and must
// be the folder it was listed in, the entry must still be the listed file, and
// every step goes through the folder's descriptor. A regular file is
// overwritten in place with zeros PassCount times, each pass flushed to the
// device, then cut to length 0 and deleted; an empty folder is removed; a link
// or special file is removed itself without writing through it. Every removal
// first renames the entry to shorter and shorter names, so that its name does
// not stay in the folder's blocks (see ScrubbedRemoval.h). Nothing on a kernel
// file system is written or removed. Returns 1 when shredded, 0 when not (any
// mismatch included, which leaves everything as it was; a file given up part
// way keeps its name).
int ShredPath(const ListedPath& target, const ShredHooks& hooks);
