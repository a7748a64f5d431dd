#include "shred/FreeSpaceStep.h"

#include "platform/FileOps.h"
#include "platform/FreeSpaceFill.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <unistd.h> // geteuid

namespace {

// Below this much written, a row's time is mostly opening and removing, and
// tells nothing of the volume's speed.
constexpr quint64 kMeasurableBytes = 8 * 1024 * 1024;
constexpr quint64 kAssumedBytesPerSecond = 100 * 1000 * 1000;

// The folder to make the unnamed file in: one of the rows' folders that is
// still there, on the volume, and writable for us (O_TMPFILE needs that).
Fd FolderOn(const FreeSpaceStep::Volume& volume)
{
    for (const QByteArray& folder : volume.folders) {
        // Open for reading where it may be: root's journal and trim requests
        // take a descriptor that is more than a reference.
        Fd fd = FileOps::OpenFolder(folder, FileOps::FolderUse::List);
        if (!fd)
            fd = FileOps::OpenFolder(folder, FileOps::FolderUse::Reference);
        FileOps::EntryStatus status;
        if (fd && FileOps::Status(fd, &status) && status.identity.device == volume.device &&
            FreeSpace::CanMakeFileIn(fd))
            return fd;
    }
    return Fd();
}

// The rows' folders, and the folders above them on the same volume: a folder
// the run removed is gone, its parent stays.
void AddFolderAndParents(const QByteArray& dir, QList<QByteArray>* folders)
{
    QByteArray path = dir;
    while (path.size() > 1) {
        if (path.endsWith('/'))
            path.chop(1);
        if (!folders->contains(path + '/'))
            folders->append(path + '/');
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0)
            break;
        path.truncate(slash);
    }
}

// The flush at the end and root's journal and trim can take seconds on a large
// volume: a helper thread does them while the window keeps turning.
bool WhilePumping(const std::function<bool()>& work, const ShredHooks& hooks)
{
    if (!hooks.pump)
        return work();
    std::future<bool> done;
    try {
        done = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return work();
    }
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        hooks.pump();
    return done.get();
}

} // namespace

void FreeSpaceStep::Note(const ListedPath& row, const ShredOutcome& outcome, quint64 bytesWritten, qint64 milliseconds)
{
    const quint64 device = row.entry.device;
    if (device == 0)
        return;
    auto noted = std::find_if(m_volumes.begin(), m_volumes.end(),
                              [device](const Noted& known) { return known.device == device; });
    if (noted == m_volumes.end()) {
        if (!outcome.CopyInFreeSpace() && bytesWritten < kMeasurableBytes)
            return;
        noted = m_volumes.insert(m_volumes.end(), Noted{device, row.mountId, {}, 0, 0, false});
    }
    if (bytesWritten >= kMeasurableBytes) {
        noted->bytes += bytesWritten;
        noted->milliseconds += milliseconds;
    }
    if (outcome.CopyInFreeSpace()) {
        noted->copyMayRemain = true;
        if (noted->mountId == 0)
            noted->mountId = row.mountId;
        AddFolderAndParents(row.dir, &noted->folders);
    }
}

QList<FreeSpaceStep::Volume> FreeSpaceStep::Volumes() const
{
    QList<Volume> volumes;
    MountTable::Cache mounts;
    for (const Noted& noted : m_volumes) {
        if (!noted.copyMayRemain)
            continue;
        Volume volume;
        volume.device = noted.device;
        volume.folders = noted.folders;
        if (const std::optional<MountTable::Mount> mount = mounts.Find(noted.mountId)) {
            volume.mountPoint = mount->mountPoint;
            volume.fileSystem = mount->type;
        }
        const Fd folder = FolderOn(volume);
        const std::optional<quint64> available = folder ? FreeSpace::AvailableBytes(folder) : std::nullopt;
        if (!available)
            continue;
        volume.freeBytes = *available;
        const quint64 perSecond = noted.milliseconds > 0 && noted.bytes >= kMeasurableBytes
                                      ? std::max<quint64>(1, noted.bytes * 1000 / quint64(noted.milliseconds))
                                      : kAssumedBytesPerSecond;
        volume.estimatedSeconds = (volume.freeBytes + perSecond - 1) / perSecond;
        volumes << volume;
    }
    return volumes;
}

bool FreeSpaceStep::AsRoot()
{
    return ::geteuid() == 0;
}

QString FreeSpaceStep::StatusText(const Volume& volume)
{
    return QStringLiteral("正在覆盖空闲空间: %1").arg(NativePath::ToDisplay(volume.mountPoint));
}

QList<FreeSpaceStep::Filled> FreeSpaceStep::Run(const QList<Volume>& volumes, const ShredHooks& hooks) const
{
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    const auto call = [](const auto& hook, auto&&... args) {
        if (hook)
            hook(args...);
    };
    QList<Filled> results;
    for (const Volume& volume : volumes) {
        Filled filled;
        filled.volume = volume;
        if (stopRequested()) {
            filled.result = Result::Stopped;
            results << filled;
            continue;
        }
        const Fd folder = FolderOn(volume);
        FreeSpace::Fill fill(folder);
        if (!folder || !fill.IsOpen()) {
            filled.error = folder ? fill.Error() : ENOENT;
            results << filled;
            continue;
        }
        call(hooks.showStatus, StatusText(volume));
        call(hooks.setProgress, 0);
        FreeSpace::Fill::Step step = FreeSpace::Fill::Step::More;
        while (step == FreeSpace::Fill::Step::More) {
            call(hooks.pump);
            if (stopRequested())
                break;
            step = fill.WriteNext();
            if (fill.Target() > 0)
                call(hooks.setProgress, int(std::min<quint64>(100, fill.Written() * 100 / fill.Target())));
        }
        filled.written = fill.Written();
        if (step == FreeSpace::Fill::Step::Full) {
            // The zeros reach the device before the file goes; a flush that
            // fails on a full volume leaves what did reach it.
            WhilePumping([&fill] { return fill.Finish(); }, hooks);
            filled.result = Result::Filled;
        } else if (step == FreeSpace::Fill::Step::Failed) {
            filled.error = fill.Error();
        } else {
            filled.result = Result::Stopped;
        }
        // Free again at once, whatever the end.
        WhilePumping(
            [&fill] {
                fill.Release();
                return true;
            },
            hooks);
        if (filled.result == Result::Filled && AsRoot()) {
            filled.journalZeroed = WhilePumping([&folder] { return FreeSpace::ZeroJournal(folder); }, hooks);
            filled.trimmed = WhilePumping([&folder] { return FreeSpace::Trim(folder); }, hooks);
        }
        call(hooks.hideStatus);
        call(hooks.setProgress, 0);
        results << filled;
    }
    return results;
}
