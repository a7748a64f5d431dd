/*
 * Turns a given path into a ListedPath: the folder part is made real, the last name is kept as
 * given, and identities are read through an opened folder. A walked folder's identity is replaced
 * by the one read from its opened contents. Children take the parent's entry as their folder
 * identity.
 */
#include "shred/ListedPath.h"

#include "platform/Process.h"

#include <QList>

namespace {

// At least one character is kept, so "///" becomes "/" and "/a//" becomes "/a".
QByteArray WithoutTrailingSeparators(const QByteArray& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == '/')
        --end;
    return path.left(end);
}

// "." and ".." taken out by reading alone: for a folder that does not exist
// (or cannot be resolved), whose row then names nothing.
QByteArray LexicallyClean(const QByteArray& absolutePath)
{
    // Each ".." drops the last kept name and stops at the root: "/a/./b/../../.." gives "/", and
    // "/a/b/../c" gives "/a/c".
    QList<QByteArray> kept;
    for (const QByteArray& component : absolutePath.split('/')) {
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    return '/' + kept.join('/');
}

QByteArray RealOrClean(const QByteArray& absoluteFolder)
{
    const QByteArray real = FileOps::RealFolder(absoluteFolder);
    return real.isEmpty() ? LexicallyClean(absoluteFolder) : real;
}

// Records what the entry's status says beside its identity.
void Describe(const FileOps::EntryStatus& status, const FileOps::EntryStatus& folder, ListedPath* listed)
{
    listed->entry = status.identity;
    listed->size = status.size;
    listed->mountId = status.mountId;
    listed->mountPoint = status.identity.Exists() && status.IsMountPointBelow(folder);
}

void SplitLast(const QByteArray& absolutePath, QByteArray* folder, QByteArray* name)
{
    // For "/a", slash is 0, so the folder is "/" and the name "a"; for "/a/b", the folder is "/a".
    const qsizetype slash = absolutePath.lastIndexOf('/');
    *folder = slash == 0 ? QByteArray("/") : absolutePath.left(slash);
    *name = absolutePath.mid(slash + 1);
}

} // namespace

ListedPath ResolveListedPath(const QByteArray& given, Fd* folderOut)
{
    ListedPath listed;
    // An empty path, or one holding a NUL byte, returns a default row that names nothing.
    if (given.isEmpty() || given.contains('\0'))
        return listed;
    QByteArray path = given;
    if (!path.startsWith('/')) {
        const QByteArray current = Process::CurrentFolder();
        if (current.isEmpty())
            return listed;
        path = current + '/' + path;
    }
    path = WithoutTrailingSeparators(path);

    QByteArray folder;
    QByteArray name;
    SplitLast(path, &folder, &name);
    // A dot name is resolved before splitting: "/a/b/.." becomes "/a", then folder "/" and name
    // "a".
    if (path == "/" || name == "." || name == "..") {
        // The folder a dot name stands for, named by its own parent.
        const QByteArray real = RealOrClean(path);
        // The root has no parent to name it by, so its own identity serves as both folder and
        // entry.
        if (real == "/") {
            listed.dir = "/";
            FileOps::EntryStatus root;
            FileOps::StatusOfPath("/", false, &root);
            listed.folder = listed.entry = root.identity;
            return listed;
        }
        SplitLast(real, &folder, &name);
    } else {
        // Only the folder part is resolved, so a link in the last name is listed as the link
        // itself.
        folder = RealOrClean(folder);
    }
    listed.dir = folder.endsWith('/') ? folder : folder + '/';
    listed.name = name;

    // Open for reading where it may be: the identity then holds the folder's
    // generation too.
    Fd opened = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::List);
    if (!opened)
        opened = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
    FileOps::EntryStatus folderStatus;
    if (FileOps::Status(opened, &folderStatus))
        listed.folder = folderStatus.identity;
    FileOps::EntryStatus status;
    if (FileOps::StatusAt(opened, listed.name, &status)) {
        Describe(status, folderStatus, &listed);
        // A folder's generation, from a look inside it; a file's is taken
        // when the list opens it.
        if (listed.entry.kind == FileOps::EntryKind::Folder)
            OpenToWalk(opened, &listed);
    }
    if (folderOut)
        *folderOut = std::move(opened);
    return listed;
}

Fd OpenToWalk(const Fd& parent, ListedPath* listed)
{
    // A mount point is never entered: its entry keeps the listed identity, and the caller gets no
    // descriptor.
    if (listed->mountPoint)
        return Fd();
    // The identity is replaced only when the status of the opened contents succeeds.
    Fd contents = FileOps::OpenSubfolder(parent, listed->name, listed->entry, FileOps::FolderUse::List);
    FileOps::EntryStatus status;
    if (FileOps::Status(contents, &status))
        listed->entry = status.identity;
    return contents;
}

ListedPath ListedChild(const ListedPath& parent, const Fd& parentFolder, const QByteArray& name)
{
    ListedPath child;
    const QByteArray folder = parent.Path();
    child.dir = folder.endsWith('/') ? folder : folder + '/';
    child.name = name;
    // The parent's recorded identity and mount id stand in for its status rather than a fresh
    // read.
    child.folder = parent.entry;
    FileOps::EntryStatus parentStatus;
    parentStatus.identity = parent.entry;
    parentStatus.mountId = parent.mountId;
    FileOps::EntryStatus status;
    if (FileOps::StatusAt(parentFolder, name, &status))
        Describe(status, parentStatus, &child);
    return child;
}
