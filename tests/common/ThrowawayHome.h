#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Points the home folder and the XDG folders into `dir` (a temporary folder),
// so that nothing a test runs reads or writes the real ones.
inline bool UseThrowawayHome(const QString& dir)
{
    const QString run = dir + QStringLiteral("/run");
    if (!QDir().mkpath(dir + QStringLiteral("/home")) || !QDir().mkpath(run) ||
        !QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    const QByteArray home = QFile::encodeName(dir + QStringLiteral("/home"));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    return true;
}
