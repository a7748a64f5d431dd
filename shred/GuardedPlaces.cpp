#include "shred/GuardedPlaces.h"

#include <QDir>
#include <QFile>

GuardedPlaces::GuardedPlaces(const QByteArray& home)
{
    Add("/", true);
    for (const QByteArray& folder : SystemFolders())
        Add(folder, false); // the entry itself: "/bin" may be a link into /usr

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
    for (const char* name : {"bin", "boot", "dev", "etc", "opt", "proc", "root", "run", "sbin", "srv", "sys", "usr",
                             "var"})
        folders.append(QByteArray("/") + name);
    const QStringList libraries =
        QDir(QStringLiteral("/")).entryList({QStringLiteral("lib*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : libraries)
        folders.append("/" + QFile::encodeName(name));
    return folders;
}

void GuardedPlaces::Add(const QByteArray& path, bool followLinks)
{
    FileOps::EntryStatus status;
    if (FileOps::StatusOfPath(path, followLinks, &status) && !m_identities.contains(status.identity))
        m_identities.append(status.identity);
}
