#pragma once

#include "platform/FileOps.h"
#include "shred/ListedPath.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

// The trash folders of this user, found and checked as the freedesktop.org
// Trash layout asks: the home trash ($XDG_DATA_HOME/Trash), and on
// each mounted volume $topdir/.Trash/$uid (only where $topdir/.Trash is a
// sticky folder, not a link) and $topdir/.Trash-$uid. A trash folder is used
// only when it is a real folder reached without a link, owned by us and
// writable by nobody else; anyone else could have put anything there.
namespace TrashFolders {

struct Trash
{
    QByteArray path;      // absolute, without links, no trailing '/'
    QByteArray topFolder; // the volume's top folder a relative Path= starts at; empty for the home trash
    FileOps::FileIdentity identity;
    bool home = false;
};

// "$XDG_DATA_HOME/Trash" for an absolute XDG_DATA_HOME, else
// "$HOME/.local/share/Trash", with the links above it resolved.
QByteArray HomeTrashPath();

// The trash folder at path, when it passes the checks.
std::optional<Trash> Checked(const QByteArray& path, const QByteArray& topFolder, bool home);

// This user's trash on a volume mounted at topFolder (.Trash/$uid first,
// then .Trash-$uid); each that passes its checks.
QList<Trash> OnVolume(const QByteArray& topFolder);

// Every trash folder of this user: the home trash first, then each mounted
// volume's, each folder once.
QList<Trash> FindAll();

// The mount points FindAll visits; a test points it at its own volumes only.
void SetMountPointsSource(std::function<QList<QByteArray>()> source);

// True for a trash folder itself and its files and info folders, of any
// user, in the home or at a volume's top: they are never listed as a whole,
// never walked into, never removed.
bool IsTrashPlace(const ListedPath& listed);

} // namespace TrashFolders
