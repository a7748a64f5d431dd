#include "shred/ShredListFiller.h"

#include "platform/NativePath.h"
#include "shred/TrashFolders.h"

namespace {

// Calls the busy hook with false on every way out of a walk.
class BusyScope
{
public:
    explicit BusyScope(const std::function<void(bool)>& hook) : m_hook(hook)
    {
        if (m_hook)
            m_hook(true);
    }
    ~BusyScope()
    {
        if (m_hook)
            m_hook(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const std::function<void(bool)>& m_hook;
};

} // namespace

const GuardedPlaces& ShredListFiller::Guarded()
{
    if (!m_guarded)
        m_guarded.emplace(FileOps::HomeFolder());
    return *m_guarded;
}

bool ShredListFiller::IsGuarded(const ListedPath& listed)
{
    return Guarded().Contains(listed.entry) || TrashFolders::IsTrashPlace(listed);
}

bool ShredListFiller::Admits(const ListedPath& listed)
{
    if (!IsGuarded(listed))
        return true;
    if (m_refusedHook)
        m_refusedHook(listed.Path());
    return false;
}

int ShredListFiller::AddPathToList(const QByteArray& path)
{
    m_lastWalkStopped = false;
    Fd folder;
    const ListedPath listed = ResolveListedPath(path, &folder);
    if (listed.dir.isEmpty() || !Admits(listed))
        return 0;
    return AddEntry(folder, listed);
}

int ShredListFiller::AddListedEntry(const Fd& folder, const ListedPath& listed)
{
    m_lastWalkStopped = false;
    if (!Admits(listed))
        return 0;
    const int result = AddEntry(folder, listed);
    return m_lastWalkStopped ? kWalkStopped : result;
}

int ShredListFiller::AddEntry(const Fd& folder, const ListedPath& given)
{
    // A path too long for the kernel is left out, never cut: a cut path names
    // another file.
    if (!NativePath::Fits(given.Path()))
        return 0;
    ListedPath listed = given;
    const FileOps::EntryKind kind = listed.entry.kind;

    // Anything but a folder (or a name with nothing behind it) is a row of
    // its own, with its size as the file system tells it: a file in use or
    // unreadable is still a file. Only a regular file off the kernel's file
    // systems is opened, for reading and only for its generation; a FIFO,
    // device or link is never opened.
    if (kind != FileOps::EntryKind::Folder && kind != FileOps::EntryKind::Missing) {
        if (m_rows.IsPathInList(listed.Path()))
            return 1;
        if (kind == FileOps::EntryKind::RegularFile && !listed.mountPoint && !FileOps::IsOnPseudoFileSystem(folder)) {
            const Fd contents = FileOps::OpenContents(FileOps::OpenEntry(folder, listed.name, listed.entry),
                                                      FileOps::Access::Read, listed.entry);
            FileOps::EntryStatus status;
            if (FileOps::Status(contents, &status))
                listed.entry = status.identity;
        }
        m_rows.AppendFileRow(listed);
        return 1;
    }

    if (m_rows.IsPathInList(listed.Path()))
        return 0;
    // Only a real folder of this mount opens for the walk; anything else
    // walks as empty.
    const Fd contents = OpenToWalk(folder, &listed);
    if (WalkFolder(contents, listed) == kWalkStopped)
        return 0;
    m_rows.AppendFolderRow(listed);
    return 1;
}

int ShredListFiller::AddFolderContents(const ListedPath& folder)
{
    if (!Admits(folder))
        return kRefused;
    if (folder.mountPoint)
        return 1;
    const Fd parent = FileOps::OpenFolder(folder.dir, FileOps::FolderUse::Reference);
    FileOps::EntryStatus status;
    const bool sameParent = FileOps::Status(parent, &status) && status.identity == folder.folder;
    const Fd contents =
        sameParent ? FileOps::OpenSubfolder(parent, folder.name, folder.entry, FileOps::FolderUse::List) : Fd();
    return WalkFolder(contents, folder);
}

int ShredListFiller::WalkFolder(const Fd& folder, const ListedPath& listed)
{
    BusyScope busy(m_busyHook);
    int result = 1;
    FileOps::ListFolder(folder, [&](const QByteArray& name) {
        ListedPath child = ListedChild(listed, folder, name);
        // Too deep to name: left out with everything below it.
        if (!NativePath::Fits(child.Path()))
            return true;
        if (child.entry.kind != FileOps::EntryKind::Folder) {
            if (m_rows.Count() > kRowLimit - 1) {
                result = kWalkStopped;
                m_lastWalkStopped = true;
                return false;
            }
            AddEntry(folder, child);
            return true;
        }
        // Another name of a guarded place, such as a bind mount of the root.
        if (IsGuarded(child))
            return true;
        // A folder already listed is walked again for new contents but keeps
        // its single row.
        const bool alreadyListed = m_rows.IsPathInList(child.Path());
        // Another file system, or a bind mount, is never entered: its row
        // stays, refused by the engine.
        const Fd contents = OpenToWalk(folder, &child);
        if (WalkFolder(contents, child) == kWalkStopped) {
            result = kWalkStopped;
            return false;
        }
        if (!alreadyListed)
            m_rows.AppendFolderRow(child);
        return true;
    });
    return result;
}
