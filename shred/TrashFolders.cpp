/*
 * Finds this user's trash folders and recognises trash places in a listing. FindAll checks the
 * home trash from HomeTrashPath, then each mount point's volume trashes through OnVolume; each
 * candidate passes through Checked and is kept once per file identity. The mount point list comes
 * from MountPointsSource when a test has set one, else from TrashAccess. IsTrashPlace judges a
 * listed folder only by its name, whether its parent is a mount root, and the trash path shapes
 * IsTrashFolderPath knows.
 */
#include "shred/TrashFolders.h"

#include "platform/TrashAccess.h"

#include <QtGlobal>

namespace TrashFolders {

namespace {

std::function<QList<QByteArray>()>& MountPointsSource()
{
    // A function-local static, so it exists at first use; left empty, FindAll asks TrashAccess for
    // the mount points.
    static std::function<QList<QByteArray>()> source;
    return source;
}

QByteArray DataHome()
{
    // Only an absolute XDG_DATA_HOME counts; an empty or relative value falls back, e.g. home
    // "/home/u" gives "/home/u/.local/share".
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.startsWith('/'))
        return data;
    const QByteArray home = FileOps::HomeFolder();
    return (home.endsWith('/') ? home : home + '/') + ".local/share";
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    // Adds a '/' only when the folder lacks one, so "/" and "Trash" give "/Trash", not "//Trash".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool IsNumber(const QByteArray& text)
{
    // Empty text is no number, so a bare ".Trash-" is not a volume trash name; only ASCII digits
    // pass, with no sign and no length limit.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A volume trash's own name: ".Trash" or ".Trash-<uid>".
bool IsVolumeTrashName(const QByteArray& name)
{
    // mid(7) skips the seven characters of ".Trash-": ".Trash-1000" leaves "1000", which passes.
    return name == ".Trash" || (name.startsWith(".Trash-") && IsNumber(name.mid(7)));
}

bool IsMountRoot(const QByteArray& folder)
{
    FileOps::EntryStatus status;
    return FileOps::StatusOfPath(folder, false, &status) && status.mountRoot;
}

QByteArray WithoutSlash(const QByteArray& dir)
{
    // Drops one trailing slash but keeps "/" itself: "/mnt/" becomes "/mnt".
    return dir.size() > 1 && dir.endsWith('/') ? dir.left(dir.size() - 1) : dir;
}

QByteArray LastName(const QByteArray& path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A path with no slash, or only the leading one, has "/" as its parent: "/x" gives "/",
    // "/mnt/.Trash" gives "/mnt".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A trash folder's path (without the trailing part): the home trash, a
// volume's .Trash-N, or a volume's .Trash/N.
bool IsTrashFolderPath(const QByteArray& path)
{
    const QByteArray name = LastName(path);
    // A folder named "Trash" counts only when it is exactly this user's home trash path.
    if (name == "Trash")
        return path == HomeTrashPath();
    const QByteArray parent = ParentOf(path);
    // The startsWith test keeps ".Trash" itself out: "/mnt/.Trash-1000" counts when "/mnt" is a
    // mount root.
    if (name.startsWith(".Trash-") && IsVolumeTrashName(name))
        return IsMountRoot(parent);
    // A numeric name under ".Trash": "/mnt/.Trash/1000" counts when "/mnt" is a mount root.
    if (IsNumber(name) && LastName(parent) == ".Trash")
        return IsMountRoot(ParentOf(parent));
    return false;
}

} // namespace

QByteArray HomeTrashPath()
{
    const QByteArray data = DataHome();
    const QByteArray real = FileOps::RealFolder(data);
    // When RealFolder returns nothing, the unresolved data folder is used as given.
    return Joined(real.isEmpty() ? data : real, "Trash");
}

std::optional<Trash> Checked(const QByteArray& path, const QByteArray& topFolder, bool home)
{
    // Opened without following a link anywhere on the way.
    const Fd folder = FileOps::OpenFolder(path, FileOps::FolderUse::Reference);
    FileOps::EntryStatus status;
    // Refused when the open failed, the entry is no folder, its owner is not the effective user,
    // or group or others may write: mode 0775 fails, 0700 passes.
    if (!FileOps::Status(folder, &status) || status.identity.kind != FileOps::EntryKind::Folder ||
        status.owner != TrashAccess::EffectiveUser() || (status.permissions & 022) != 0)
        return std::nullopt;
    return Trash{path, topFolder, status.identity, home};
}

QList<Trash> OnVolume(const QByteArray& topFolder)
{
    QList<Trash> found;
    // The uid as decimal text, e.g. 1000 gives ".Trash/1000" and ".Trash-1000".
    const QByteArray uid = QByteArray::number(TrashAccess::EffectiveUser());
    // $topdir/.Trash is shared by every user of the volume: only a sticky
    // folder (nobody removes another's entries) that is not a link is used.
    const QByteArray shared = Joined(topFolder, ".Trash");
    const Fd sharedFolder = FileOps::OpenFolder(shared, FileOps::FolderUse::Reference);
    FileOps::EntryStatus sharedStatus;
    // 01000 is the sticky bit; only the shared folder's kind and that bit are checked here, while
    // its per-user folder must still pass Checked.
    if (FileOps::Status(sharedFolder, &sharedStatus) && sharedStatus.identity.kind == FileOps::EntryKind::Folder &&
        (sharedStatus.permissions & 01000) != 0) {
        if (const std::optional<Trash> trash = Checked(Joined(shared, uid), topFolder, false))
            found.append(*trash);
    }
    if (const std::optional<Trash> trash = Checked(Joined(topFolder, ".Trash-" + uid), topFolder, false))
        found.append(*trash);
    return found;
}

QList<Trash> FindAll()
{
    QList<Trash> all;
    const auto add = [&all](const Trash& trash) {
        // Kept by identity, not path, so one folder reached from two mount points appears once,
        // and the first found (the home trash) wins.
        for (const Trash& known : std::as_const(all)) {
            if (known.identity == trash.identity)
                return;
        }
        all.append(trash);
    };
    if (const std::optional<Trash> home = Checked(HomeTrashPath(), QByteArray(), true))
        add(*home);
    const QList<QByteArray> mountPoints = MountPointsSource() ? MountPointsSource()() : TrashAccess::MountPoints();
    for (const QByteArray& mountPoint : mountPoints) {
        for (const Trash& trash : OnVolume(mountPoint))
            add(trash);
    }
    return all;
}

void SetMountPointsSource(std::function<QList<QByteArray>()> source)
{
    MountPointsSource() = std::move(source);
}

bool IsTrashPlace(const ListedPath& listed)
{
    // Anything but a named folder is never a trash place.
    if (listed.entry.kind != FileOps::EntryKind::Folder || listed.name.isEmpty())
        return false;
    const QByteArray dir = WithoutSlash(listed.dir);
    const QByteArray& name = listed.name;
    // The shared .Trash and a .Trash-N at a volume's top.
    if (IsVolumeTrashName(name) && IsMountRoot(dir))
        return true;
    // The home trash, or a .Trash/N.
    if (IsTrashFolderPath(Joined(dir, name)))
        return true;
    // Their files and info folders.
    return (name == "files" || name == "info") && IsTrashFolderPath(dir);
}

} // namespace TrashFolders
