#pragma once

#include "common/ThrowawayHome.h"
#include "shred/TrashFolders.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A trash made by the freedesktop.org Trash layout's rules, with
// native byte names (they need not be UTF-8): a trash folder with files/ and
// info/ (0700), each item in files/ and its record info/<item>.trashinfo.
namespace TrashFixture {

inline bool MakeFolder(const QByteArray& path, mode_t mode = 0700)
{
    return (::mkdir(path.constData(), mode) == 0 || errno == EEXIST) && ::chmod(path.constData(), mode) == 0;
}

// Every folder on the way, 0755, the last one with mode.
inline bool MakeFolders(const QByteArray& path, mode_t mode = 0700)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return MakeFolder(path, mode);
}

inline bool Write(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

inline QByteArray Read(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

inline bool Exists(const QByteArray& path)
{
    struct stat status
    {
    };
    return ::lstat(path.constData(), &status) == 0;
}

// A record as trash implementations write it: Path= percent-escaped.
inline QByteArray Record(const QByteArray& originalPath)
{
    return "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/") + "\nDeletionDate=2026-12-14T10:00:00\n";
}

// Makes trash (with files/ and info/); true when all of it is there.
inline bool MakeTrash(const QByteArray& trash)
{
    return MakeFolders(trash) && MakeFolder(trash + "/files") && MakeFolder(trash + "/info");
}

// A file item with its record.
inline bool AddFile(const QByteArray& trash, const QByteArray& name, const QByteArray& content,
                    const QByteArray& originalPath)
{
    return Write(trash + "/files/" + name, content) &&
           (originalPath.isNull() || Write(trash + "/info/" + name + ".trashinfo", Record(originalPath)));
}

// A throwaway home in dir (HOME and the XDG folders) with an empty home
// trash, and no volume of this machine ever looked at for a trash.
inline bool UseThrowawayTrash(const QString& dir, QByteArray* home, QByteArray* trash)
{
    if (!UseThrowawayHome(dir))
        return false;
    *home = QFile::encodeName(dir) + "/home";
    *trash = *home + "/.local/share/Trash";
    TrashFolders::SetMountPointsSource([] { return QList<QByteArray>(); });
    return MakeTrash(*trash);
}

} // namespace TrashFixture
