#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>

#include <optional>

// The mounts this process sees, as the kernel lists them in
// /proc/self/mountinfo: what a file system is beyond its magic number (the
// FUSE type and whether it sits on a block device, ext4's data mode, an
// overlay's layers) and where it is mounted.
namespace MountTable {

struct Mount
{
    quint64 id = 0;
    QByteArray root;         // the folder of the file system seen at the mount point
    QByteArray mountPoint;   // as this process sees it
    QByteArray type;         // "ext4", "fuseblk", "fuse.sshfs", "overlay", "nfs4", ...
    QByteArray source;       // "/dev/sda2", "server:/export", "overlay", ...
    QByteArray superOptions; // the file system's own options, comma-separated
};

// Every mount, in mountinfo's order.
QList<Mount> All();

// The mount with this id (statx's STATX_MNT_ID); nothing when it is not listed.
std::optional<Mount> Find(quint64 mountId);

// Reads one line of mountinfo; nothing when it is not one.
std::optional<Mount> ParseLine(const QByteArray& line);

// True when the comma-separated options hold this one exactly ("data=journal").
bool HasOption(const QByteArray& options, const QByteArray& option);
// The value of "key=value" among the options, unescaped; nothing when absent.
std::optional<QByteArray> OptionValue(const QByteArray& options, const QByteArray& key);

// Mounts already looked up, for a run that asks about many files of the same
// few mounts: mountinfo is read once per mount id, not once per file.
class Cache
{
public:
    std::optional<Mount> Find(quint64 mountId);

private:
    QHash<quint64, std::optional<Mount>> m_mounts;
};

} // namespace MountTable
