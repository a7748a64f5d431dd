#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The engine holds a write lease on the file it shreds from its check to its
// removal: any second open of that inode, ours included, breaks the lease and
// waits for it (the engine then stops the file). A test that looks at or
// changes the file while the engine works does it through the engine's own
// descriptor instead, found among this process's descriptors by inode: no
// open, no break.

// The descriptor this process holds open for writing on the inode that path
// names (another name of the shredded file), or -1.
inline int EngineDescriptor(const QString& path)
{
    struct stat wanted;
    if (::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return -1;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino &&
            (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR)
            return fd;
    }
    return -1;
}

// size bytes at offset, read through the engine's descriptor.
inline QByteArray ReadThroughEngine(const QString& path, qint64 offset, qint64 size)
{
    const int fd = EngineDescriptor(path);
    QByteArray bytes(size, '\0');
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), size_t(size), off_t(offset));
    return got < 0 ? QByteArray("unreadable") : bytes.left(got);
}

// The whole file, read through the engine's descriptor.
inline QByteArray ReadAllThroughEngine(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray("unreadable");
    return ReadThroughEngine(path, 0, st.st_size);
}

inline bool WriteThroughEngine(const QString& path, qint64 offset, const QByteArray& bytes)
{
    const int fd = EngineDescriptor(path);
    return fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
}
