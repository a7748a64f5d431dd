/*
 * Creates files with their parent folders, reads them back, and builds filler bytes for tests that
 * need real files on disk.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Small helpers for tests that work on real files.
inline QString WriteFile(const QString& path, const QByteArray& content)
{
    // The part of the path before its last slash is created first, so a nested name like
    // "d/s/b.txt" needs no separate mkpath; an empty string comes back when the file cannot be
    // opened.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Pattern(qint64 size, char seed = 'a')
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(seed + i % 23);
    return data;
}
