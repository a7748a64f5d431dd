#include "platform/TrashAccess.h"

#include "platform/MountTable.h"

#include <QList>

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

} // namespace

quint32 EffectiveUser()
{
    return quint32(::geteuid());
}

QList<QByteArray> MountPoints()
{
    QList<QByteArray> points;
    for (const MountTable::Mount& mount : MountTable::All()) {
        if (mount.mountPoint.startsWith('/') && !HoldsNoTrash(mount.type) && !points.contains(mount.mountPoint))
            points.append(mount.mountPoint);
    }
    return points;
}

} // namespace TrashAccess
