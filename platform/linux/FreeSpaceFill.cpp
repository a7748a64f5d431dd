#include "platform/FreeSpaceFill.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/types.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace FreeSpace {

namespace {

std::atomic<quint64> g_limit{0};

// ext4's own ioctl (linux/ext4.h is not installed with the kernel's headers).
constexpr unsigned long kExt4IocCheckpoint = _IOW('f', 43, __u32);
constexpr __u32 kExt4CheckpointZeroOut = 0x2;

// How far behind the newest write the fill waits for the device: the dirty
// data stays bounded (it never piles up to the whole volume), while the
// device has the newest writes queued. Waited-for pages leave the page cache.
constexpr quint64 kLagBytes = 8 * 1024 * 1024;
// Checked again every so often: another program may be filling the volume too.
constexpr quint64 kRecheckBytes = 64 * 1024 * 1024;

const char* Zeros()
{
    static const std::unique_ptr<char, decltype(&std::free)> zeros(
        [] {
            void* p = std::aligned_alloc(4096, Fill::kPieceBytes);
            if (p)
                std::memset(p, 0, Fill::kPieceBytes);
            return static_cast<char*>(p);
        }(),
        &std::free);
    return zeros.get();
}

} // namespace

std::optional<quint64> AvailableBytes(const Fd& onVolume)
{
    struct statvfs fs;
    if (::fstatvfs(onVolume.Get(), &fs) != 0)
        return std::nullopt;
    return quint64(fs.f_bavail) * quint64(fs.f_frsize);
}

bool CanMakeFileIn(const Fd& folder)
{
    return ::faccessat(folder.Get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

Fill::Fill(const Fd& folder)
{
    // O_EXCL: the file can never be given a name later (linkat refuses it).
    m_file = Fd(::openat(folder.Get(), ".", O_TMPFILE | O_WRONLY | O_EXCL | O_CLOEXEC, 0600));
    if (!m_file) {
        m_error = errno;
        return;
    }
    // The same folder, read-only, with no name looked up again: syncfs takes
    // no reference (O_PATH) descriptor.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder.Get());
    m_volume = Fd(::open(self.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<quint64> available = AvailableBytes(m_file);
    m_target = available.value_or(0);
    const quint64 limit = g_limit.load();
    if (limit != 0)
        m_target = std::min(m_target, limit);
    if (!Zeros())
        m_error = ENOMEM;
}

bool Fill::StillRoom()
{
    // Stops where an ordinary user's writes would stop: the blocks kept for
    // root stay free even when root runs this, with a piece to spare for the
    // file system's own blocks that the file's data takes along.
    const std::optional<quint64> available = AvailableBytes(m_file);
    return !available || *available >= 2 * kPieceBytes;
}

Fill::Step Fill::WriteNext()
{
    if (!m_file || m_error != 0) {
        m_error = m_error ? m_error : EBADF;
        return Step::Failed;
    }
    if (m_written >= m_target)
        return Step::Full;
    // Looked at every so often, and at every piece near the end.
    const bool nearEnd = m_target - m_written < 2 * kRecheckBytes;
    if ((nearEnd || m_written / kRecheckBytes != (m_written + kPieceBytes) / kRecheckBytes) && !StillRoom())
        return Step::Full;
    const quint64 size = std::min(kPieceBytes, m_target - m_written);
    quint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_file.Get(), Zeros() + done, size - done, off_t(m_written + done));
        if (n > 0) {
            done += quint64(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Full (or over quota): the end this step is for.
        if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            m_written += done;
            return Step::Full;
        }
        m_error = errno;
        return Step::Failed;
    }
    m_written += done;
    if (m_pacing) {
        // Start writing this piece now, and wait for what lies a few MB back.
        if (::sync_file_range(m_file.Get(), off_t(m_written - done), off_t(done), SYNC_FILE_RANGE_WRITE) != 0) {
            m_pacing = false;
        } else if (m_written >= m_waitedUpTo + kLagBytes) {
            const quint64 waitEnd = m_written - kLagBytes;
            if (::sync_file_range(m_file.Get(), off_t(m_waitedUpTo), off_t(waitEnd - m_waitedUpTo),
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
                0) {
                ::posix_fadvise(m_file.Get(), off_t(m_waitedUpTo), off_t(waitEnd - m_waitedUpTo), POSIX_FADV_DONTNEED);
                m_waitedUpTo = waitEnd;
            }
        }
    }
    return m_written >= m_target ? Step::Full : Step::More;
}

bool Fill::Finish()
{
    if (!m_file)
        return false;
    if (::fdatasync(m_file.Get()) == 0)
        return true;
    // A full volume can fail the flush of the last pages with ENOSPC: what
    // reached the device did; the rest was never written.
    m_error = errno;
    return false;
}

void Fill::Release()
{
    if (!m_file)
        return;
    m_file.Reset();
    if (m_volume)
        ::syncfs(m_volume.Get());
}

bool ZeroJournal(const Fd& onVolume)
{
    __u32 flags = kExt4CheckpointZeroOut;
    return ::ioctl(onVolume.Get(), kExt4IocCheckpoint, &flags) == 0;
}

bool Trim(const Fd& onVolume)
{
    struct fstrim_range range;
    std::memset(&range, 0, sizeof range);
    range.len = ULLONG_MAX;
    return ::ioctl(onVolume.Get(), FITRIM, &range) == 0;
}

void LimitFill(quint64 bytes)
{
    g_limit = bytes;
}

} // namespace FreeSpace
