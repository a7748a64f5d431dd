#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// Real files for tests, made and read back in temporary folders.

// Writes content to path, making its folder first. The path, or empty when it
// could not be written.
inline QString WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// size bytes that differ from their neighbours, starting at seed.
inline QByteArray Pattern(qint64 size, char seed = 'a')
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(seed + i % 23);
    return data;
}

// A new file at a native path (never an existing one, never through a link).
inline bool MakeFile(const QByteArray& path, const QByteArray& content = "x", mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// A folder at a native path, with the folders above it.
inline bool MakeDir(const QByteArray& path)
{
    return QDir().mkpath(QFile::decodeName(path));
}
