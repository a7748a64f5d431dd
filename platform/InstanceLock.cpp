#include "platform/InstanceChannel.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return !busy;
    }
    // The descriptor stays open for the life of the process; the kernel drops
    // the lock when the process ends, crash or not.
    held.insert(path);
    return true;
}
