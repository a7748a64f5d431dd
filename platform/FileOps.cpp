#include "platform/FileOps.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps {

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// A name ending in '/' makes the kernel resolve a final link, lstat and
// O_NOFOLLOW included. Without the trailing separators the entry itself is
// looked at, so "link/" never reaches the link's target.
QString WithoutTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    return path.left(end);
}

// A write lease can only be taken while no other descriptor of the file is
// open anywhere, which is exactly "no other opener". It is released at once:
// we only want the test, not the lease. File systems that do not support
// leases (or a file owned by another user without CAP_LEASE) leave the open
// standing.
bool HeldOpenElsewhere(int fd)
{
    // Another process opening the file while we hold the lease breaks it, and
    // the break is signalled with SIGIO, which ends the process by default.
    // SIGURG is ignored by default, so a break in that short window is harmless.
    fcntl(fd, F_SETSIG, SIGURG);
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN || errno == EBUSY;
}

} // namespace

EntryKind Lookup(const QString& path)
{
    struct stat st;
    const QString entry = WithoutTrailingSeparators(path);
    if (path.isEmpty() || lstat(Native(entry).constData(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    // "name/" names a folder or nothing.
    if (entry.size() != path.size())
        return EntryKind::Missing;
    if (S_ISREG(st.st_mode))
        return EntryKind::RegularFile;
    return EntryKind::Special;
}

int OpenExclusive(const QString& path, bool forWriting)
{
    if (path.size() >= kMaxPathUnits) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NOFOLLOW: a link is refused, never opened through. O_NONBLOCK: a FIFO
    // or device opens without waiting, and is then refused by the type test.
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = open(Native(path).constData(), flags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || HeldOpenElsewhere(fd)) {
        close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

bool AddOwnerWrite(const QString& path)
{
    const QString entry = WithoutTrailingSeparators(path);
    const QByteArray native = Native(entry);
    struct stat st;
    if (path.isEmpty() || lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || entry.size() != path.size()))
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    // The entry could be swapped for a link between lstat and chmod; the
    // no-follow open of a regular file closes that gap for files.
    if (S_ISREG(st.st_mode)) {
        const int fd = open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat fst;
        bool ok = fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode);
        if (ok) {
            const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
            ok = chmod(procPath.constData(), (fst.st_mode & 07777) | S_IWUSR) == 0;
        }
        close(fd);
        return ok;
    }
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0;
    close(fd);
    return ok;
}

bool RemoveFolder(const QString& path)
{
    return !path.isEmpty() && rmdir(Native(path).constData()) == 0;
}

bool RemoveEntry(const QString& path)
{
    return !path.isEmpty() && unlink(Native(path).constData()) == 0;
}

bool ListFolder(const QString& path, const std::function<bool(const QString& name, bool isFolder)>& onEntry)
{
    if (path.isEmpty())
        return false;
    const int fd =
        open(Native(WithoutTrailingSeparators(path)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!onEntry(QFile::decodeName(name), isFolder))
            break;
    }
    closedir(dir); // closes fd too
    return true;
}

} // namespace FileOps
