#pragma once

#include <QByteArray>
#include <QMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Everything under a folder as it is on disk: per entry its type and mode, and
// a file's bytes or a link's target. Two equal snapshots mean nothing there
// was written, changed, moved or removed. Links are recorded, never followed.
using TreeSnapshot = QMap<QByteArray, QByteArray>;

inline void SnapshotInto(const QByteArray& path, const QByteArray& relative, TreeSnapshot* out)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        out->insert(relative, "missing");
        return;
    }
    QByteArray record = QByteArray::number(st.st_mode, 8) + ' ';
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        QByteArray content(qsizetype(st.st_size), '\0');
        const bool read = fd >= 0 && ::pread(fd, content.data(), size_t(content.size()), 0) == st.st_size;
        if (fd >= 0)
            ::close(fd);
        record += read ? content : QByteArray("unreadable");
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        record += QByteArray(target, length > 0 ? length : 0);
    }
    out->insert(relative, record);
    if (!S_ISDIR(st.st_mode))
        return;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            SnapshotInto(path + '/' + name, relative + '/' + name, out);
    }
    ::closedir(dir);
}

inline TreeSnapshot Snapshot(const QByteArray& root)
{
    TreeSnapshot snapshot;
    SnapshotInto(root, ".", &snapshot);
    return snapshot;
}

// Content, length and mode of one file: equal records mean it was not touched.
inline QByteArray Record(const QByteArray& path)
{
    TreeSnapshot one;
    SnapshotInto(path, ".", &one);
    return one.value(".");
}
