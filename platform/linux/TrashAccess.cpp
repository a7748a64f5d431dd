#include "platform/TrashAccess.h"

#include "platform/FileOps.h"
#include "platform/MountTable.h"

#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TrashAccess {

namespace {

// Mounts that never hold a user's trash: the kernel's own, and autofs, where
// a look would mount (or wait for) whatever it stands for.
bool HoldsNoTrash(const QByteArray& type)
{
    static const QList<QByteArray> types = {"autofs",   "binfmt_misc", "bpf",        "cgroup",   "cgroup2",
                                            "configfs", "debugfs",     "devpts",     "devtmpfs", "efivarfs",
                                            "fusectl",  "hugetlbfs",   "mqueue",     "nsfs",     "proc",
                                            "pstore",   "rpc_pipefs",  "securityfs", "sysfs",    "tracefs"};
    return types.contains(type);
}

bool ReadFully(int fd, qint64 limit, QByteArray* out)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out->size() + n > limit)
            return false;
        out->append(buffer, n);
    }
}

} // namespace

quint32 EffectiveUser()
{
    return quint32(::geteuid());
}

QList<QByteArray> MountPoints()
{
    QList<QByteArray> points;
    const Fd file(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    QByteArray text;
    if (!file || !ReadFully(file.Get(), 64 * 1024 * 1024, &text))
        return points;
    for (const QByteArray& line : text.split('\n')) {
        const std::optional<MountTable::Mount> mount = MountTable::ParseLine(line);
        if (mount && mount->mountPoint.startsWith('/') && !HoldsNoTrash(mount->type) &&
            !points.contains(mount->mountPoint))
            points.append(mount->mountPoint);
    }
    return points;
}

std::optional<QByteArray> ReadAll(const Fd& contents, qint64 limit)
{
    struct stat status
    {
    };
    if (!contents || ::fstat(contents.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit)
        return std::nullopt;
    QByteArray data;
    if (::lseek(contents.Get(), 0, SEEK_SET) != 0 || !ReadFully(contents.Get(), limit, &data))
        return std::nullopt;
    return data;
}

bool ReplaceFileAt(const Fd& folder, const QByteArray& name, const QByteArray& data)
{
    if (!folder || name.isEmpty() || name.contains('/'))
        return false;
    // A name of our own beside it; O_EXCL never opens what someone put there.
    QByteArray temporary;
    Fd file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = name + ".ashgrind-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
        file = Fd(
            ::openat(folder.Get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST)
            return false;
    }
    if (!file)
        return false;
    const bool written = FileOps::WriteAll(file, data) && ::fsync(file.Get()) == 0 && file.Close();
    // rename replaces the name itself: a link of that name is replaced, never
    // followed.
    if (!written || ::renameat(folder.Get(), temporary.constData(), folder.Get(), name.constData()) != 0) {
        ::unlinkat(folder.Get(), temporary.constData(), 0);
        return false;
    }
    ::fsync(folder.Get());
    return true;
}

} // namespace TrashAccess
