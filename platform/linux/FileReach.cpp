#include "platform/FileReach.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <atomic>
#include <climits>
#include <fcntl.h>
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

// Whether an upper entry was copied up from a lower layer, as the overlay
// records it on the upper file.
bool HasLowerOrigin(const Fd& upperFolder, const QByteArray& name)
{
    const QByteArray path = FdLink(upperFolder) + '/' + name;
    return ::lgetxattr(path.constData(), "trusted.overlay.origin", nullptr, 0) >= 0 ||
           ::lgetxattr(path.constData(), "user.overlay.origin", nullptr, 0) >= 0;
}

// What the overlay itself says of an entry, asked without its upper layer's
// path: the file handle that identifies it.
enum class Layer
{
    UpperOnly,   // no lower layer holds it, nor anything it was copied up from
    LowerOrigin, // a lower layer holds it, or the original it was copied up from
    Unknown,
};

// AT_HANDLE_FID (Linux 6.5): a handle to identify the entry by, not to open it
// with, which an overlay gives without NFS export from Linux 6.6 on.
constexpr int kHandleToIdentify = 0x200;
// The overlay's own handle (fs/overlayfs/overlayfs.h): types 0xf8 (three bytes
// of padding first) and 0xfb, then version, magic 0xfb, length, flags; the
// flag 1 << 2 marks the upper layer's inode.
constexpr int kOverlayHandle = 0xf8;
constexpr int kOverlayHandleUnpadded = 0xfb;
constexpr unsigned char kOverlayMagic = 0xfb;
constexpr unsigned char kUpperInode = 1 << 2;
constexpr unsigned kHandleRoom = 128;

// An overlay encodes the upper inode only for an entry with no lower origin,
// and the lower one for anything with an origin in a lower layer (copied up or
// not). A kernel before 6.6, an overlay over another overlay (which then hands
// out plain inode handles) or a refused call tells nothing. A folder is never
// asked: where the overlay exports to NFS, encoding a folder's handle may copy
// an ancestor up, a write nobody asked for.
Layer LayerOf(const Fd& folder, const QByteArray& name, const FileIdentity& expected)
{
    if (expected.kind == EntryKind::Folder)
        return Layer::Unknown;
    const Fd entry = OpenEntry(folder, name, expected);
    if (!entry)
        return Layer::Unknown;
    alignas(struct file_handle) unsigned char storage[sizeof(struct file_handle) + kHandleRoom];
    auto* handle = reinterpret_cast<struct file_handle*>(storage);
    handle->handle_bytes = kHandleRoom;
    int mountId = 0;
    if (::name_to_handle_at(entry.Get(), "", handle, &mountId, AT_EMPTY_PATH | kHandleToIdentify) != 0)
        return Layer::Unknown;
    // The handle's bytes follow its header in the same storage.
    const unsigned char* bytes = storage + sizeof(struct file_handle);
    const unsigned padding = handle->handle_type == kOverlayHandle ? 3 : 0;
    if ((handle->handle_type != kOverlayHandle && handle->handle_type != kOverlayHandleUnpadded) ||
        handle->handle_bytes < padding + 4 || handle->handle_bytes > kHandleRoom || bytes[padding + 1] != kOverlayMagic)
        return Layer::Unknown;
    return (bytes[padding + 3] & kUpperInode) ? Layer::UpperOnly : Layer::LowerOrigin;
}

// The folder at the same place in the overlay's upper layer, as this process
// sees it: nullopt when the upper layer cannot be reached from here (its path
// is outside this process's root, as in a container or a chroot, or the
// overlay's mount is not known); an empty Fd when the upper layer is there
// but holds no such folder.
std::optional<Fd> UpperFolderOf(const Fd& folder, const std::optional<MountTable::Mount>& mount)
{
    if (!mount)
        return std::nullopt;
    const std::optional<QByteArray> upperDir = MountTable::OptionValue(mount->superOptions, "upperdir");
    const QByteArray path = PathOf(folder);
    if (!upperDir || !upperDir->startsWith('/') || path.isEmpty())
        return std::nullopt;
    // The folder's place inside the overlay: its path below the mount point,
    // below the overlay folder mounted there.
    QByteArray inside;
    if (mount->mountPoint == "/")
        inside = path == "/" ? QByteArray() : path;
    else if (path == mount->mountPoint)
        inside = QByteArray();
    else if (path.startsWith(mount->mountPoint + '/'))
        inside = path.mid(mount->mountPoint.size());
    else
        return std::nullopt;
    const QByteArray root = *upperDir + (mount->root == "/" ? QByteArray() : mount->root);
    if (!OpenFolder(root, FolderUse::Reference))
        return std::nullopt;
    return OpenFolder(root + inside, FolderUse::Reference);
}

Reach Judge(const Fd& folder, const QByteArray& name, const FileIdentity& expected, MountTable::Cache* mounts,
            int depth);

// Where the upper layer can be seen, a file of an overlay is in it when the
// upper folder at the same place holds an entry of its name (the overlay
// shows the upper entry first), and is judged on the upper file system;
// else it is only in a lower layer. Where the upper layer cannot be seen, the
// overlay's file handle tells the layer, and nothing else is assumed.
Reach OverlayReach(const Fd& folder, const QByteArray& name, const FileIdentity& expected,
                   const std::optional<MountTable::Mount>& mount, MountTable::Cache* mounts, int depth,
                   const Reach& overlay)
{
    Reach reach = overlay;
    const bool file = expected.kind == EntryKind::RegularFile;
    const std::optional<Fd> upperFolder = depth == 0 ? UpperFolderOf(folder, mount) : std::nullopt;
    if (upperFolder) {
        EntryStatus upper;
        if (!*upperFolder || !StatusAt(*upperFolder, name, &upper) || upper.identity.kind != expected.kind ||
            (file && IsMetacopy(*upperFolder, name))) {
            reach.kind = ReachKind::OverlayLower;
            return reach;
        }
        Reach upperReach = Judge(*upperFolder, name, upper.identity, mounts, depth + 1);
        upperReach.mountPoint = overlay.mountPoint;
        upperReach.readOnly = overlay.readOnly;
        // Copied up: the lower layer keeps the file as it was before.
        if (file && upperReach.kind == ReachKind::InPlace &&
            (HasLowerOrigin(*upperFolder, name) || LayerOf(folder, name, expected) == Layer::LowerOrigin)) {
            upperReach.kind = ReachKind::OverlayLowerCopy;
            upperReach.fileSystem = overlay.fileSystem;
        }
        return upperReach;
    }
    switch (LayerOf(folder, name, expected)) {
    case Layer::UpperOnly:
        reach.kind = ReachKind::OverlayUpperUnseen;
        break;
    case Layer::LowerOrigin:
        // Anything but a file is never written: for it this says only that a
        // rename would copy it up.
        reach.kind = file ? ReachKind::OverlayLowerCopy : ReachKind::OverlayLower;
        break;
    case Layer::Unknown:
        reach.kind = ReachKind::OverlayUnknown;
        break;
    }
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
    case OVERLAYFS_SUPER_MAGIC:
        return OverlayReach(folder, name, expected, mount, mounts, depth, named(ReachKind::OverlayUnknown, "overlay"));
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
