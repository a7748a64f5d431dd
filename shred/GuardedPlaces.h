#pragma once

#include "platform/FileOps.h"

#include <QByteArray>
#include <QList>

// Places never listed for shredding, from any source: the root, the user's
// home folder and every folder that contains it, every home folder of the
// user database, and the top-level system folders (with /home, /media, /mnt
// and /lost+found). Known by identity, so another name for one of them (a bind mount,
// a "." path) is refused too. What lies inside them stays allowed.
class GuardedPlaces
{
public:
    // home is the user's home folder as the environment names it.
    explicit GuardedPlaces(const QByteArray& home);

    bool Contains(const FileOps::FileIdentity& identity) const;

    // The top-level system folders, as absolute paths ("/lib*" expanded).
    static QList<QByteArray> SystemFolders();
    // Every home folder of the user database.
    static QList<QByteArray> HomeFolders();

private:
    void Add(const QByteArray& path, bool followLinks);

    QList<FileOps::FileIdentity> m_identities;
};
