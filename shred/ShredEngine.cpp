#include "shred/ShredEngine.h"

#include "platform/FileOps.h"
#include "shred/PassCount.h"
#include "shred/StagedZeroWriter.h"

#include <chrono>
#include <cwctype>
#include <future>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

template <typename Hook, typename... Args> void Call(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

QString TrimmedCopy(const QString& path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && std::iswspace(wint_t(path.at(begin).unicode())))
        ++begin;
    while (end > begin && std::iswspace(wint_t(path.at(end - 1).unicode())))
        --end;
    return path.mid(begin, end - begin);
}

// The status line while a file is overwritten, with its plain name.
QString StatusText(const QString& path)
{
    return QStringLiteral("正在粉碎: %1").arg(path.mid(path.lastIndexOf(u'/') + 1));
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

Overwrite OverwritePasses(int fd, quint64 length, quint32 passes, const ShredHooks& hooks)
{
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    StagedZeroWriter writer(fd, length);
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
// discards freed space does it inside unlink), so the window keeps turning
// while a helper thread removes the entry.
bool RemoveWhilePumping(const QString& path, const ShredHooks& hooks)
{
    if (!hooks.pump)
        return FileOps::RemoveEntry(path);
    std::future<bool> removal;
    try {
        removal = std::async(std::launch::async, [path] { return FileOps::RemoveEntry(path); });
    } catch (const std::system_error&) {
        return FileOps::RemoveEntry(path);
    }
    while (removal.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        hooks.pump();
    return removal.get();
}

int ShredFile(const QString& path, const ShredHooks& hooks)
{
    // No other opener, no link followed, nothing but a regular file, no
    // truncation: a file in use elsewhere is left exactly as it was.
    const int fd = FileOps::OpenExclusive(path, true);
    if (fd < 0) {
        ClearDisplay(hooks);
        return 0;
    }
    const quint32 passes = PassCount;
    Call(hooks.showStatus, StatusText(path));

    Overwrite outcome = Overwrite::Failed;
    struct stat st;
    if (fstat(fd, &st) == 0) {
        try {
            outcome = OverwritePasses(fd, quint64(st.st_size), passes, hooks);
        } catch (const std::bad_alloc&) {
            outcome = Overwrite::Failed;
        }
    }
    // A failed close can mean written data that never reached the file.
    if (close(fd) != 0)
        outcome = Overwrite::Failed;
    ClearDisplay(hooks);
    if (outcome != Overwrite::Complete)
        return 0;
    return RemoveWhilePumping(path, hooks) ? 1 : 0;
}

} // namespace

int ClassifyPath(QString path)
{
    path = TrimmedCopy(path);
    // A name ending in '/' is no entry's name: nothing is removed or written
    // through it, and a link is never resolved through it.
    if (path.endsWith(u'/'))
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

int ShredPath(QString path, const ShredHooks& hooks)
{
    // Files and folders alike, before anything else, and kept when a later
    // step fails. Links and special files keep their modes (and their targets).
    FileOps::AddOwnerWrite(path);

    switch (ClassifyPath(path)) {
    case PATH_MISSING:
        return 0;
    case PATH_FOLDER:
        // rmdir only: the contents were shredded as rows of their own, and a
        // folder that still holds anything stays.
        return FileOps::RemoveFolder(path) ? 1 : 0;
    default:
        break;
    }

    // A link, FIFO, socket or device is never opened for writing: writing
    // through it would change its target or feed a device, and none of them
    // holds file data here. The entry itself is removed instead.
    if (FileOps::Lookup(path) == FileOps::EntryKind::Special) {
        if (path.size() >= FileOps::kMaxPathUnits)
            return 0;
        return FileOps::RemoveEntry(path) ? 1 : 0;
    }
    return ShredFile(path, hooks);
}
