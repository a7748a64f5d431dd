#include "platform/FileReach.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <atomic>
#include <climits>
#include <linux/fs.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileOps {

namespace {

constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kBcachefsMagic = 0xca451a4e;

std::mutex g_forcedMutex;
QHash<quint64, QPair<ReachKind, QByteArray>> g_forced;
std::atomic<bool> g_forcing{false};

bool Forced(quint64 device, Reach* reach)
{
    if (!g_forcing.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(g_forcedMutex);
    const auto it = g_forced.constFind(device);
    if (it == g_forced.constEnd())
        return false;
    reach->kind = it->first;
    reach->fileSystem = it->second;
    return true;
}

std::optional<MountTable::Mount> MountOf(quint64 mountId, MountTable::Cache* mounts)
{
    return mounts ? mounts->Find(mountId) : MountTable::Find(mountId);
}

QByteArray FdLink(const Fd& fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd.Get());
}

// The path the kernel gives an open folder in this process's view; empty
// when it has none (removed, or outside this process's root).
QByteArray PathOf(const Fd& folder)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(FdLink(folder).constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer || buffer[0] != '/')
        return QByteArray();
    const QByteArray path(buffer, length);
    return path.endsWith(" (deleted)") ? QByteArray() : path;
}

// The inode's attribute flags (chattr), asked through a descriptor open for
// reading: an O_PATH reference cannot be asked. Only a regular file is opened.
std::optional<int> FileFlags(const Fd& folder, const QByteArray& name, const FileIdentity& expected)
{
    if (expected.kind != EntryKind::RegularFile)
        return std::nullopt;
    const Fd entry = OpenEntry(folder, name, expected);
    const Fd reader = entry ? OpenContents(entry, Access::Read, expected) : Fd();
    return reader ? InodeFlags(reader) : std::nullopt;
}

// With metacopy=on an upper file may hold only the metadata, its data still
// in the lower layer until it is opened for writing.
bool IsMetacopy(const Fd& upperFolder, const QByteArray& name)
{
    const QByteArray path = FdLink(upperFolder) + '/' + name;
    return ::lgetxattr(path.constData(), "trusted.overlay.metacopy", nullptr, 0) >= 0 ||
           ::lgetxattr(path.constData(), "user.overlay.metacopy", nullptr, 0) >= 0;
}

Reach Judge(const Fd& folder, const QByteArray& name, const FileIdentity& expected, MountTable::Cache* mounts,
            int depth);

// f2fs decides per write whether it updates a block in place, by the policy
// the volume was given (/sys/fs/f2fs/<device>/ipu_policy, a bit mask) and its
// mode: mode=lfs never does; the policy's "force" bit always does; otherwise
// it depends on the write (synchronous, the volume's fill), so the passes are
// separated by a checkpoint and the engine looks where they landed.
ReachKind F2fsReach(quint64 device, const std::optional<MountTable::Mount>& mount)
{
    constexpr unsigned kIpuForce = 1u << 0;
    if (mount && MountTable::HasOption(mount->superOptions, "mode=lfs"))
        return ReachKind::LogStructured;
    char link[PATH_MAX];
    const QByteArray block =
        "/sys/dev/block/" + QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    const ssize_t length = ::readlink(block.constData(), link, sizeof link - 1);
    if (length > 0) {
        const QByteArray deviceName = QByteArray(link, length).split('/').last();
        QFile policy(QStringLiteral("/sys/fs/f2fs/") + QFile::decodeName(deviceName) + QStringLiteral("/ipu_policy"));
        bool number = false;
        const unsigned bits = policy.open(QIODevice::ReadOnly) ? policy.readAll().trimmed().toUInt(&number) : 0;
        if (number && (bits & kIpuForce))
            return ReachKind::InPlace;
    }
    return ReachKind::AfterCommit;
}

// A file of an overlay is in the upper layer when the upper folder at the same
// place holds an entry of its name: the overlay shows the upper entry first.
// Anything that cannot be made out counts as the lower layer.
Reach OverlayReach(const Fd& folder, const QByteArray& name, const FileIdentity& expected,
                   const MountTable::Mount& mount, MountTable::Cache* mounts, int depth, const Reach& lower)
{
    const std::optional<QByteArray> upperDir = MountTable::OptionValue(mount.superOptions, "upperdir");
    const QByteArray path = PathOf(folder);
    if (!upperDir || !upperDir->startsWith('/') || path.isEmpty() || depth > 0)
        return lower;
    // The folder's place inside the overlay: its path below the mount point,
    // below the overlay folder mounted there.
    QByteArray inside;
    if (mount.mountPoint == "/")
        inside = path == "/" ? QByteArray() : path;
    else if (path == mount.mountPoint)
        inside = QByteArray();
    else if (path.startsWith(mount.mountPoint + '/'))
        inside = path.mid(mount.mountPoint.size());
    else
        return lower;
    const QByteArray root = mount.root == "/" ? QByteArray() : mount.root;
    const Fd upperFolder = OpenFolder(*upperDir + root + inside, FolderUse::Reference);
    EntryStatus upper;
    if (!upperFolder || !StatusAt(upperFolder, name, &upper) || upper.identity.kind != expected.kind)
        return lower;
    if (expected.kind == EntryKind::RegularFile && IsMetacopy(upperFolder, name))
        return lower;
    Reach reach = Judge(upperFolder, name, upper.identity, mounts, depth + 1);
    reach.mountPoint = lower.mountPoint;
    reach.readOnly = lower.readOnly;
    return reach;
}

Reach Judge(const Fd& folder, const QByteArray& name, const FileIdentity& expected, MountTable::Cache* mounts,
            int depth)
{
    Reach reach;
    EntryStatus folderStatus;
    struct statfs fs;
    if (!Status(folder, &folderStatus) || ::fstatfs(folder.Get(), &fs) != 0)
        return reach; // nothing known: nothing to warn of
    const std::optional<MountTable::Mount> mount = MountOf(folderStatus.mountId, mounts);
    if (mount) {
        reach.mountPoint = mount->mountPoint;
        reach.fileSystem = mount->type;
    }
    reach.readOnly = (fs.f_flags & ST_RDONLY) != 0;
    if (Forced(folderStatus.identity.device, &reach))
        return reach;
    const auto named = [&reach](ReachKind kind, const char* fileSystem) {
        reach.kind = kind;
        if (reach.fileSystem.isEmpty())
            reach.fileSystem = fileSystem;
        return reach;
    };
    switch (static_cast<unsigned long>(fs.f_type)) {
    case BTRFS_SUPER_MAGIC: {
        // NOCOW files (no checksums, no compression) are written in place;
        // a flag that cannot be read counts as absent. Measured on raw
        // images, a pass written after the transaction of the previous one
        // committed lands on the extents that pass freed.
        const std::optional<int> flags = FileFlags(folder, name, expected);
        return named(flags && (*flags & FS_NOCOW_FL) ? ReachKind::InPlace : ReachKind::AfterCommit, "btrfs");
    }
    case kZfsMagic:
        return named(ReachKind::CopyOnWrite, "zfs");
    case kBcachefsMagic:
        return named(ReachKind::CopyOnWrite, "bcachefs");
    case F2FS_SUPER_MAGIC:
        return named(F2fsReach(folderStatus.identity.device, mount), "f2fs");
    case NILFS_SUPER_MAGIC:
        return named(ReachKind::LogStructured, "nilfs2");
    case EXT4_SUPER_MAGIC: {
        // Journalled data is written to the journal first and then to its
        // place: measured on raw images, the passes reach the file's blocks,
        // and the journal keeps a copy of what was written before.
        const QByteArray ext4 = reach.fileSystem.isEmpty() ? QByteArray("ext4") : reach.fileSystem;
        if (mount && MountTable::HasOption(mount->superOptions, "data=journal")) {
            reach.fileSystem = ext4 + " data=journal";
            return named(ReachKind::DataJournal, "");
        }
        const std::optional<int> flags = FileFlags(folder, name, expected);
        if (flags && (*flags & FS_JOURNAL_DATA_FL)) {
            reach.fileSystem = ext4 + " chattr +j";
            return named(ReachKind::DataJournal, "");
        }
        return named(ReachKind::InPlace, "ext4");
    }
    case OVERLAYFS_SUPER_MAGIC: {
        Reach lower = named(ReachKind::OverlayLower, "overlay");
        return mount ? OverlayReach(folder, name, expected, *mount, mounts, depth, lower) : lower;
    }
    case NFS_SUPER_MAGIC:
        return named(ReachKind::Network, "nfs");
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return named(ReachKind::Network, "cifs");
    case FUSE_SUPER_MAGIC:
        // fuseblk: a FUSE program on a local block device. Measured on raw
        // images, ntfs-3g and exfat-fuse write a file's blocks where they
        // are, as the kernel's own drivers do.
        if (mount && mount->type == "fuseblk")
            return named(ReachKind::InPlace, "fuseblk");
        return named(ReachKind::Fuse, "fuse");
    default:
        return reach;
    }
}

} // namespace

Reach ReachOf(const Fd& folder, const QByteArray& name, const FileIdentity& expected, MountTable::Cache* mounts)
{
    return Judge(folder, name, expected, mounts, 0);
}

void ForceReach(quint64 device, ReachKind kind, const QByteArray& fileSystem)
{
    std::lock_guard<std::mutex> lock(g_forcedMutex);
    g_forced.insert(device, qMakePair(kind, fileSystem));
    g_forcing = true;
}

void ClearForcedReach()
{
    std::lock_guard<std::mutex> lock(g_forcedMutex);
    g_forced.clear();
    g_forcing = false;
}

} // namespace FileOps
