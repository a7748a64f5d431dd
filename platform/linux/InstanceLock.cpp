#include "platform/InstanceLock.h"

#include "platform/Fd.h"
#include "platform/RuntimeDir.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

bool AcquireInstanceLock(const QString& name)
{
    // Locks this process already holds: a second open of the same file would
    // conflict with our own lock.
    static QSet<QString> held;

    const QString path = RuntimePath(name);
    // No runtime folder or no lock file: behave as the only instance rather
    // than refuse to start.
    if (path.isEmpty())
        return true;
    if (held.contains(path))
        return true;
    // O_CLOEXEC keeps the lock out of processes we start, so it ends with us.
    Fd lock(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return true;
    int rc;
    do {
        rc = ::flock(lock.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return errno != EWOULDBLOCK;
    // The descriptor stays open for the life of the process; the kernel drops
    // the lock when the process ends, crash or not.
    static std::vector<Fd> locks;
    locks.push_back(std::move(lock));
    held.insert(path);
    return true;
}
