#include "shred/GuardedPlaces.h"

#include <QDir>
#include <QFile>

#include <pwd.h>

GuardedPlaces::GuardedPlaces(const QByteArray& home)
{
    Add("/", true);
    for (const QByteArray& folder : SystemFolders())
        Add(folder, false); // the entry itself: "/bin" may be a link into /usr
    // Every user's home folder, as named and as it really is: as root, the
    // homes of others are as much within reach as one's own.
    for (const QByteArray& folder : HomeFolders()) {
        Add(folder, false);
        Add(folder, true);
    }

    // The home folder and everything above it, both as named (a link on the
    // way stays guarded itself) and as it really is.
    for (const QByteArray& start : {home, FileOps::RealFolder(home)}) {
        if (!start.startsWith('/'))
            continue;
        QByteArray path = start;
        while (path.size() > 1) {
            Add(path, false);
            Add(path, true);
            path = path.left(qMax<qsizetype>(path.lastIndexOf('/'), 1));
        }
    }
}

bool GuardedPlaces::Contains(const FileOps::FileIdentity& identity) const
{
    return identity.Exists() && m_identities.contains(identity);
}

QList<QByteArray> GuardedPlaces::SystemFolders()
{
    QList<QByteArray> folders;
    for (const char* name : {"bin", "boot", "dev", "etc", "home", "lost+found", "media", "mnt", "opt", "proc", "root",
                             "run", "sbin", "srv", "sys", "usr", "var"})
        folders.append(QByteArray("/") + name);
    const QStringList libraries =
        QDir(QStringLiteral("/")).entryList({QStringLiteral("lib*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : libraries)
        folders.append("/" + QFile::encodeName(name));
    return folders;
}

QList<QByteArray> GuardedPlaces::HomeFolders()
{
    QList<QByteArray> folders;
    // The user database as the system's name service gives it (files, and
    // whatever else nsswitch.conf names).
    ::setpwent();
    while (const passwd* user = ::getpwent()) {
        const QByteArray home(user->pw_dir ? user->pw_dir : "");
        if (home.startsWith('/') && !folders.contains(home))
            folders.append(home);
    }
    ::endpwent();
    return folders;
}

void GuardedPlaces::Add(const QByteArray& path, bool followLinks)
{
    FileOps::EntryStatus status;
    if (FileOps::StatusOfPath(path, followLinks, &status) && !m_identities.contains(status.identity))
        m_identities.append(status.identity);
}
