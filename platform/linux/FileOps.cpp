#include "platform/FileOps.h"

#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace FileOps {

namespace {

EntryKind KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::RegularFile;
    return EntryKind::Special;
}

constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_MNT_ID;

void Fill(const struct statx& st, EntryStatus* status)
{
    FileIdentity& identity = status->identity;
    identity = {};
    identity.device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
    identity.inode = quint64(st.stx_ino);
    identity.kind = KindOf(st.stx_mode);
    identity.hasBirth = (st.stx_mask & STATX_BTIME) != 0;
    if (identity.hasBirth) {
        identity.birthSeconds = qint64(st.stx_btime.tv_sec);
        identity.birthNanoseconds = st.stx_btime.tv_nsec;
    }
    status->size = quint64(st.stx_size);
    status->permissions = quint32(st.stx_mode & 07777);
    status->owner = st.stx_uid;
    status->links = st.stx_nlink;
    status->mountId = (st.stx_mask & STATX_MNT_ID) ? quint64(st.stx_mnt_id) : 0;
    status->mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    status->immutable = (st.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    status->appendOnly = (st.stx_attributes & STATX_ATTR_APPEND) != 0;
}

bool StatxAt(int dirFd, const char* name, int flags, EntryStatus* status)
{
    struct statx st;
    if (::statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, kStatxMask, &st) != 0) {
        *status = {};
        return false;
    }
    Fill(st, status);
    return true;
}

// The inode ioctls (FS_IOC_GETVERSION, FS_IOC_GETFLAGS) are declared with a
// long, and FUSE hands that size on to its program, which may fill all of it
// (exfat-fuse does): an int there would have the stack written past it. Kernel
// file systems write an int at the start; a FUSE program's long has its low
// half there on the little-endian machines this runs on.
std::optional<int> IntIoctl(const Fd& fd, unsigned long request)
{
    alignas(long) unsigned char buffer[sizeof(long)] = {};
    if (::ioctl(fd.Get(), request, buffer) != 0)
        return std::nullopt;
    int value = 0;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

// The generation is had from a descriptor open for reading or writing; an
// O_PATH reference refuses the ioctl (EBADF) and a file system without
// generations answers ENOTTY. Devices and FIFOs are never open here.
void AddGeneration(const Fd& fd, FileIdentity* identity)
{
    if (identity->kind != EntryKind::RegularFile && identity->kind != EntryKind::Folder)
        return;
    if (const std::optional<int> generation = IntIoctl(fd, FS_IOC_GETVERSION)) {
        identity->generation = quint32(*generation);
        identity->hasGeneration = true;
    }
}

// An overlay reports the birth time of the layer's inode behind an entry,
// which changes when the entry is copied up to the upper layer: by the
// removal of anything in a folder of the lower layer, for one. There the
// identity goes without it (overlayfs gives no generation either).
bool IsOverlay(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == OVERLAYFS_SUPER_MAGIC;
}

void ForgetBirth(FileIdentity* identity)
{
    identity->hasBirth = false;
    identity->birthSeconds = 0;
    identity->birthNanoseconds = 0;
}

// The magic link of an open descriptor: opening or changing it reaches the very
// inode the descriptor holds, with no name looked up again.
QByteArray ProcLink(const Fd& fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd.Get());
}

bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool IsExpected(const Fd& fd, const FileIdentity& expected)
{
    EntryStatus status;
    return fd && expected.Exists() && Status(fd, &status) && status.identity == expected;
}

int FolderFlags(FolderUse use)
{
    return (use == FolderUse::Reference ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC;
}

// One component at a time, never following a link: the fallback for kernels
// without openat2.
Fd OpenFolderByComponents(const QByteArray& absolutePath, FolderUse use)
{
    Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& component : absolutePath.split('/')) {
        if (!current || component.isEmpty())
            continue;
        if (component == "." || component == "..") {
            errno = EINVAL;
            return Fd();
        }
        current = Fd(::openat(current.Get(), component.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!current || use == FolderUse::Reference)
        return current;
    return Fd(::openat(current.Get(), ".", FolderFlags(use)));
}

// devtmpfs reports tmpfs's (or ramfs's) magic number: it is told apart by its
// device numbers in the mount table. The table is read again only when it has
// changed, which the kernel signals on an open descriptor of it.
class DevtmpfsDevices
{
public:
    bool Contains(dev_t device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_table) {
            m_table = Fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
            m_stale = true;
        }
        pollfd changed{m_table.Get(), POLLPRI, 0};
        if (m_table && ::poll(&changed, 1, 0) > 0)
            m_stale = true;
        if (m_stale)
            Reload();
        return m_devices.contains(device);
    }

private:
    void Reload()
    {
        m_devices.clear();
        m_stale = !m_table;
        if (!m_table || ::lseek(m_table.Get(), 0, SEEK_SET) != 0)
            return;
        QByteArray text;
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(m_table.Get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        // "<id> <parent> <major>:<minor> <root> <mount point> <options> [tags] - <type> ..."
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            const qsizetype separator = fields.indexOf("-");
            if (fields.size() < 3 || separator < 0 || separator + 1 >= fields.size() ||
                fields.at(separator + 1) != "devtmpfs")
                continue;
            const QList<QByteArray> numbers = fields.at(2).split(':');
            if (numbers.size() == 2)
                m_devices.insert(makedev(numbers[0].toUInt(), numbers[1].toUInt()));
        }
    }

    std::mutex m_mutex;
    Fd m_table;
    bool m_stale = true;
    QSet<dev_t> m_devices;
};

bool IsDevtmpfsDevice(dev_t device)
{
    static DevtmpfsDevices devices;
    return devices.Contains(device);
}

// The test seams' state. The flags keep the cost of an unused seam to one
// relaxed load on the write path.
std::mutex g_seamMutex;
StepObserver g_observer;
std::atomic<bool> g_observing{false};
std::atomic<bool> g_byComponents{false};

void Observe(Step step, const QByteArray& name = QByteArray(), const QByteArray& newName = QByteArray())
{
    if (!g_observing.load(std::memory_order_relaxed))
        return;
    StepObserver observer;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        observer = g_observer;
    }
    if (observer)
        observer(step, name, newName);
}

} // namespace

bool EntryStatus::IsMountPointBelow(const EntryStatus& folder) const
{
    if (mountRoot)
        return true;
    // Without mount ids (kernels before 5.8) only another device shows.
    if (mountId != 0 && folder.mountId != 0)
        return mountId != folder.mountId;
    return identity.device != folder.identity.device;
}

bool Status(const Fd& fd, EntryStatus* status)
{
    if (!fd || !StatxAt(fd.Get(), "", AT_EMPTY_PATH, status))
        return false;
    if (IsOverlay(fd.Get()))
        ForgetBirth(&status->identity);
    AddGeneration(fd, &status->identity);
    return true;
}

bool StatusAt(const Fd& folder, const QByteArray& name, EntryStatus* status)
{
    if (!folder || !IsPlainName(name)) {
        *status = {};
        return false;
    }
    if (!StatxAt(folder.Get(), name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, status))
        return false;
    // Another file system mounted on the name is judged by its own kind.
    if (!status->mountRoot && IsOverlay(folder.Get()))
        ForgetBirth(&status->identity);
    return true;
}

bool StatusOfPath(const QByteArray& path, bool followLinks, EntryStatus* status)
{
    if (path.isEmpty()) {
        *status = {};
        return false;
    }
    return StatxAt(AT_FDCWD, path.constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, status);
}

QByteArray HomeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray("/");
}

QByteArray RealFolder(const QByteArray& path)
{
    if (path.isEmpty())
        return QByteArray();
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return QByteArray();
    struct stat st;
    if (::stat(buffer, &st) != 0 || !S_ISDIR(st.st_mode))
        return QByteArray();
    return QByteArray(buffer);
}

Fd OpenFolder(const QByteArray& absolutePath, FolderUse use)
{
    if (!absolutePath.startsWith('/') || absolutePath.size() >= PATH_MAX || absolutePath.contains('\0')) {
        errno = EINVAL;
        return Fd();
    }
    if (g_byComponents.load(std::memory_order_relaxed))
        return OpenFolderByComponents(absolutePath, use);
    open_how how{};
    how.flags = quint64(FolderFlags(use));
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, absolutePath.constData(), &how, sizeof how);
    if (fd >= 0)
        return Fd(int(fd));
    // Kernels before 5.6, or a filter that refuses the call.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG)
        return OpenFolderByComponents(absolutePath, use);
    return Fd();
}

Fd OpenEntry(const Fd& folder, const QByteArray& name, const FileIdentity& expected)
{
    if (!folder || !IsPlainName(name))
        return Fd();
    // O_PATH opens nothing in the file's sense: a FIFO, device or link gets no
    // open call of its own, only a handle to check and remove it by.
    Fd entry(::openat(folder.Get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return IsExpected(entry, expected) ? std::move(entry) : Fd();
}

Fd OpenSubfolder(const Fd& folder, const QByteArray& name, const FileIdentity& expected, FolderUse use)
{
    if (!folder || !IsPlainName(name) || expected.kind != EntryKind::Folder)
        return Fd();
    Fd sub(::openat(folder.Get(), name.constData(), FolderFlags(use) | O_NOFOLLOW));
    return IsExpected(sub, expected) ? std::move(sub) : Fd();
}

Fd OpenContents(const Fd& entry, Access access, const FileIdentity& expected)
{
    EntryStatus before;
    if (!Status(entry, &before) || before.identity.kind != EntryKind::RegularFile || !(before.identity == expected)) {
        errno = ESTALE;
        return Fd();
    }
    // O_NONBLOCK: a lease held by another process fails the open at once
    // (EWOULDBLOCK) instead of making the window wait for its holder; it and
    // O_NOCTTY would also matter if the reference were not a regular file.
    // Never O_TRUNC or O_CREAT.
    const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    Fd contents(::open(ProcLink(entry).constData(), flags));
    if (!contents)
        return Fd();
    // The generation only shows now, through the open descriptor.
    if (!IsExpected(contents, expected)) {
        errno = ESTALE;
        return Fd();
    }
    return contents;
}

Fd OpenContents(const Fd& entry, Access access)
{
    EntryStatus before;
    if (!Status(entry, &before)) {
        errno = ESTALE;
        return Fd();
    }
    return OpenContents(entry, access, before.identity);
}

int RemovalRefusal(const Fd& folder, const EntryStatus& folderStatus, const EntryStatus& entryStatus)
{
    // The kernel's own answer for removing an entry: write and search on the
    // folder, with the effective ids. It also says EROFS for a read-only
    // mount and EPERM for an immutable folder.
    if (::syscall(SYS_faccessat2, folder.Get(), "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
        if (errno != ENOSYS && errno != EINVAL)
            return errno;
        if (::faccessat(AT_FDCWD, ProcLink(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
            return errno;
    }
    // An append-only folder takes new entries but loses none; an immutable or
    // append-only entry cannot be unlinked.
    if (folderStatus.immutable || folderStatus.appendOnly || entryStatus.immutable || entryStatus.appendOnly)
        return EPERM;
    // In a sticky folder (/tmp) only the entry's owner, the folder's owner or
    // root may remove an entry.
    const uid_t me = ::geteuid();
    if ((folderStatus.permissions & S_ISVTX) && me != 0 && me != entryStatus.owner && me != folderStatus.owner)
        return EPERM;
    return 0;
}

std::optional<int> InodeFlags(const Fd& contents)
{
    return IntIoctl(contents, FS_IOC_GETFLAGS);
}

bool IsOnPseudoFileSystem(const Fd& fd)
{
    struct statfs fs;
    if (!fd || ::fstatfs(fd.Get(), &fs) != 0)
        return true; // unknown: never written
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case 0x62656570: // configfs
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case 0x19800202: // mqueue
        return true;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC: {
        EntryStatus status;
        return !Status(fd, &status) || IsDevtmpfsDevice(dev_t(status.identity.device));
    }
    default:
        return false;
    }
}

bool AddOwnerWrite(const Fd& entry)
{
    EntryStatus status;
    if (!Status(entry, &status))
        return false;
    if (status.identity.kind != EntryKind::Folder && status.identity.kind != EntryKind::RegularFile)
        return false;
    if (status.permissions & S_IWUSR)
        return true;
    // fchmod refuses O_PATH descriptors; the magic link changes the same inode.
    return ::chmod(ProcLink(entry).constData(), mode_t(status.permissions | S_IWUSR)) == 0;
}

bool SetPermissions(const Fd& entry, quint32 permissions)
{
    EntryStatus status;
    if (!Status(entry, &status))
        return false;
    if (status.identity.kind != EntryKind::Folder && status.identity.kind != EntryKind::RegularFile)
        return false;
    if (status.permissions == (permissions & 07777))
        return true;
    return ::chmod(ProcLink(entry).constData(), mode_t(permissions & 07777)) == 0;
}

bool RemoveEntryAt(const Fd& folder, const QByteArray& name, const FileIdentity& expected)
{
    Observe(Step::Remove, name);
    EntryStatus status;
    if (!expected.Exists() || !StatusAt(folder, name, &status) || status.identity != expected) {
        errno = ESTALE;
        return false;
    }
    const int flags = expected.kind == EntryKind::Folder ? AT_REMOVEDIR : 0;
    return ::unlinkat(folder.Get(), name.constData(), flags) == 0;
}

bool WriteAt(const Fd& file, quint64 offset, const char* data, quint64 size)
{
    Observe(Step::Write);
    ssize_t written;
    do {
        written = ::pwrite(file.Get(), data, size_t(size), off_t(offset));
    } while (written < 0 && errno == EINTR);
    // A short write means the device is full or failing.
    if (written >= 0 && quint64(written) != size)
        errno = ENOSPC;
    return written >= 0 && quint64(written) == size;
}

bool ReadAll(const Fd& file, qint64 limit, QByteArray* data)
{
    data->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (data->size() + n > limit) {
            errno = EFBIG;
            return false;
        }
        data->append(buffer, n);
    }
}

bool WriteAll(const Fd& file, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(file.Get(), data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool FlushData(const Fd& file)
{
    Observe(Step::FlushData);
    return ::fdatasync(file.Get()) == 0;
}

bool CommitFileSystem(const Fd& fd)
{
    Observe(Step::Commit);
    return ::syncfs(fd.Get()) == 0;
}

bool TruncateFile(const Fd& file)
{
    Observe(Step::Truncate);
    EntryStatus status;
    if (!Status(file, &status) || status.identity.kind != EntryKind::RegularFile)
        return false;
    int rc;
    do {
        rc = ::ftruncate(file.Get(), 0);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

Rename RenameAt(const Fd& folder, const QByteArray& from, const QByteArray& to, const FileIdentity& expected)
{
    Observe(Step::Rename, from, to);
    EntryStatus status;
    if (!expected.Exists() || !IsPlainName(to) || !StatusAt(folder, from, &status) || status.identity != expected)
        return Rename::Failed;
    if (::renameat2(folder.Get(), from.constData(), folder.Get(), to.constData(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    if (errno == EEXIST)
        return Rename::Taken;
    if (errno != EINVAL)
        return Rename::Failed;
    // The file system takes no flags (FUSE drivers such as ntfs-3g and
    // exfat-fuse, NFS): look that the new name is free, then rename plainly.
    // The look and the rename are two calls: an entry made under the new name
    // in between would be replaced. Both come right after each other, with
    // the old name checked again just before, and the new name is one of ours
    // (a run of letters and digits nobody else makes in that folder at that
    // moment), which keeps the window to a few microseconds. A name that
    // exists under another case, where the file system ignores case, counts
    // as taken.
    EntryStatus taken;
    if (StatusAt(folder, to, &taken))
        return Rename::Taken;
    if (errno != ENOENT)
        return Rename::Failed;
    if (!StatusAt(folder, from, &status) || status.identity != expected)
        return Rename::Failed;
    return ::renameat(folder.Get(), from.constData(), folder.Get(), to.constData()) == 0 ? Rename::Done
                                                                                         : Rename::Failed;
}

bool FlushFolder(const Fd& folder)
{
    Observe(Step::FlushFolder);
    EntryStatus before;
    if (!Status(folder, &before) || before.identity.kind != EntryKind::Folder)
        return false;
    // fsync refuses a reference (O_PATH); the magic link opens the very same
    // folder for reading, with no name looked up.
    const Fd readable(::open(ProcLink(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!IsExpected(readable, before.identity))
        return false;
    return ::fsync(readable.Get()) == 0;
}

Fd Duplicate(const Fd& fd)
{
    return fd ? Fd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0)) : Fd();
}

Writeback SyncRange(const Fd& file, quint64 offset, quint64 size, bool wait)
{
    const unsigned flags =
        wait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER : SYNC_FILE_RANGE_WRITE;
    if (::sync_file_range(file.Get(), off_t(offset), off_t(size), flags) == 0)
        return Writeback::Done;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE)
        return Writeback::Unsupported;
    return Writeback::Failed;
}

bool ListFolder(const Fd& folder, const std::function<bool(const QByteArray& name)>& onEntry)
{
    if (!folder)
        return false;
    // fdopendir takes over the descriptor it is given; a duplicate leaves the
    // caller's own open (the duplicate shares its position, hence the rewind).
    Fd duplicate(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (!duplicate)
        return false;
    DIR* dir = ::fdopendir(duplicate.Get());
    if (!dir)
        return false;
    (void)duplicate.Release(); // closedir closes it
    ::rewinddir(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (!onEntry(QByteArray(name)))
            break;
    }
    ::closedir(dir);
    return true;
}

EntryKind Lookup(const QByteArray& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == '/')
        --end;
    EntryStatus status;
    if (!StatusOfPath(path.left(end), false, &status))
        return EntryKind::Missing;
    // "name/" names a folder or nothing.
    if (end != path.size() && status.identity.kind != EntryKind::Folder)
        return EntryKind::Missing;
    return status.identity.kind;
}

void SetStepObserver(StepObserver observer)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_observing = bool(observer);
    g_observer = std::move(observer);
}

void ForceFolderOpenByComponents(bool force)
{
    g_byComponents = force;
}

} // namespace FileOps
