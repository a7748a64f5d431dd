#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool IsPrivateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st = {};
    // lstat: a link is refused even when it points at a good folder, since
    // whoever owns the link's folder could swap it.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool EnsurePrivateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Never chmod or chown what is already there: a folder someone else made
    // in a shared place is refused, not adopted.
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    return IsPrivateDir(path);
}

QString UserRuntimeDir()
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && IsPrivateDir(xdg))
        return QDir::cleanPath(xdg);
    const QString own = QDir::tempPath() + QStringLiteral("/ashgrind-") + QString::number(::getuid());
    return EnsurePrivateDir(own) ? own : QString();
}

QString RuntimePath(const QString& name)
{
    if (name.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(name))
        return name;
    const QString dir = UserRuntimeDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}
