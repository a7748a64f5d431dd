#include "shred/ShredEngine.h"

#include "platform/FileOps.h"
#include "shred/PassCount.h"
#include "shred/ScrubbedRemoval.h"
#include "shred/StagedZeroWriter.h"

#include "platform/NativePath.h"

#include <cctype>
#include <chrono>
#include <future>
#include <new>
#include <system_error>

namespace {

template <typename Hook, typename... Args> void Call(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

QByteArray TrimmedCopy(const QByteArray& path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && std::isspace(uchar(path.at(begin))))
        ++begin;
    while (end > begin && std::isspace(uchar(path.at(end - 1))))
        --end;
    return path.mid(begin, end - begin);
}

// The status line while a file is overwritten, with its plain name.
QString StatusText(const QByteArray& name)
{
    return QStringLiteral("正在粉碎: %1").arg(NativePath::ToDisplay(name));
}

// The end of every file, shredded or not: status line hidden, bar at 0.
void ClearDisplay(const ShredHooks& hooks)
{
    Call(hooks.hideStatus);
    Call(hooks.setProgress, 0);
}

enum class Overwrite
{
    Complete,
    Stopped,
    Failed
};

Overwrite OverwritePasses(const Fd& file, quint64 length, quint32 passes, const ShredHooks& hooks)
{
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    StagedZeroWriter writer(file, length);
    if (!writer.Allocate())
        return Overwrite::Failed;
    const quint64 blocks = length / SHRED_BLOCK_SIZE;
    for (quint32 pass = 0; pass < passes; ++pass) {
        if (stopRequested())
            return Overwrite::Stopped;
        writer.BeginPass();
        for (quint64 block = 0; block < blocks; ++block) {
            Call(hooks.pump);
            if (stopRequested()) {
                // The blocks before the stop count as written: put them in
                // the file, and nothing after them.
                return writer.WriteStaged() ? Overwrite::Stopped : Overwrite::Failed;
            }
            if (!writer.AddBlock())
                return Overwrite::Failed;
            Call(hooks.setProgress, int((block + 1) * 100 / (blocks * passes) + quint64(pass) * 100 / passes));
        }
        if (!writer.FinishPass())
            return Overwrite::Failed;
        Call(hooks.setProgress, 100);
    }
    return Overwrite::Complete;
}

// Freeing a large file's blocks can take a noticeable time (a file system that
// discards freed space does it inside the truncation), and so can flushing a
// folder, so the window keeps turning while a helper thread removes the entry.
bool RemoveWhilePumping(const std::function<bool()>& remove, const ShredHooks& hooks)
{
    if (!hooks.pump)
        return remove();
    std::future<bool> removal;
    try {
        removal = std::async(std::launch::async, remove);
    } catch (const std::system_error&) {
        return remove();
    }
    while (removal.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        hooks.pump();
    return removal.get();
}

// A folder or special entry (never opened for writing): its name scrubbed
// and the entry removed, the window turning meanwhile. 1 when it is gone.
int RemoveNamedEntry(const Fd& folder, const ListedPath& target, const ShredHooks& hooks)
{
    return RemoveWhilePumping([&] { return RemoveScrubbedName(folder, target, hooks.folderFlushes); }, hooks) ? 1 : 0;
}

// True unless the folder holds an entry; one that cannot be read is left to
// rmdir to judge.
bool LooksEmpty(const Fd& parent, const ListedPath& target)
{
    const Fd folder = FileOps::OpenSubfolder(parent, target.name, target.entry, FileOps::FolderUse::List);
    bool empty = true;
    if (folder)
        FileOps::ListFolder(folder, [&empty](const QByteArray&) { return empty = false; });
    return empty;
}

int ShredFile(const Fd& folder, Fd entry, const ListedPath& target, const ShredHooks& hooks)
{
    // The inode checked through the folder is the one opened: no second look-up
    // by name. No other opener, nothing but a regular file, no truncation: a
    // file in use elsewhere is left exactly as it was.
    Fd file = FileOps::OpenContents(entry, FileOps::Access::ReadWrite);
    entry.Reset();
    if (!file || FileOps::HeldOpenElsewhere(file)) {
        ClearDisplay(hooks);
        return 0;
    }
    const quint32 passes = PassCount;
    Call(hooks.showStatus, StatusText(target.name));

    Overwrite outcome = Overwrite::Failed;
    FileOps::EntryStatus status;
    if (FileOps::Status(file, &status)) {
        try {
            outcome = OverwritePasses(file, status.size, passes, hooks);
        } catch (const std::bad_alloc&) {
            outcome = Overwrite::Failed;
        }
    }
    ClearDisplay(hooks);
    // A file given up part way keeps its name and length.
    if (outcome != Overwrite::Complete)
        return 0;
    const auto remove = [&] { return RemoveScrubbedFile(folder, target, std::move(file), hooks.folderFlushes); };
    return RemoveWhilePumping(remove, hooks) ? 1 : 0;
}

} // namespace

int ClassifyPath(QByteArray path)
{
    path = TrimmedCopy(path);
    // A name ending in '/' is no entry's name.
    if (path.endsWith('/'))
        return PATH_MISSING;
    switch (FileOps::Lookup(path)) {
    case FileOps::EntryKind::Missing:
        return PATH_MISSING;
    case FileOps::EntryKind::Folder:
        return PATH_FOLDER;
    default:
        return PATH_FILE;
    }
}

int ShredPath(const ListedPath& target, const ShredHooks& hooks)
{
    // The folder must be the very folder the row was listed in, reached
    // without following a link; the entry must still be the listed file.
    const Fd folder = FileOps::OpenFolder(target.dir, FileOps::FolderUse::Reference);
    FileOps::EntryStatus status;
    if (!FileOps::Status(folder, &status) || status.identity != target.folder)
        return 0;
    if (FileOps::IsOnPseudoFileSystem(folder))
        return 0;
    Fd entry = FileOps::OpenEntry(folder, target.name, target.entry);
    if (!entry)
        return 0;

    switch (target.entry.kind) {
    case FileOps::EntryKind::Folder:
        // A mount point of a kernel file system is never changed either.
        if (FileOps::IsOnPseudoFileSystem(entry))
            return 0;
        FileOps::AddOwnerWrite(entry);
        entry.Reset();
        // rmdir only: the contents were shredded as rows of their own, and a
        // folder that still holds anything stays, under its own name.
        if (!LooksEmpty(folder, target))
            return 0;
        return RemoveNamedEntry(folder, target, hooks);
    case FileOps::EntryKind::RegularFile:
        if (FileOps::IsOnPseudoFileSystem(entry))
            return 0;
        // Kept when a later step fails, as for folders.
        FileOps::AddOwnerWrite(entry);
        return ShredFile(folder, std::move(entry), target, hooks);
    default:
        // A link, FIFO, socket or device is never opened: writing through it
        // would change its target or feed a device, and none of them holds
        // file data here. The entry itself is removed instead.
        entry.Reset();
        return RemoveNamedEntry(folder, target, hooks);
    }
}
