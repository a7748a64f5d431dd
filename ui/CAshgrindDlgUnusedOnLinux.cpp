// Operations of the main dialog that nothing on Linux calls. They keep their
// names and results for a port whose callers need them; each says why Linux
// does without.
#include "platform/FileOps.h"
#include "ui/CAshgrindDlg.h"

// Rows carry the identity of what they name from listing, and the engine
// judges that, not a path looked up again.
int CAshgrindDlg::ClassifyPath(QByteArray path)
{
    path = path.trimmed();
    // A name ending in '/' is no entry's name.
    if (path.endsWith('/'))
        return PATH_MISSING;
    switch (FileOps::Lookup(path)) {
    case FileOps::EntryKind::Missing:
        return PATH_MISSING;
    case FileOps::EntryKind::Folder:
        return PATH_FOLDER;
    default:
        return PATH_FILE;
    }
}

// The add-folder command walks the folder it has already resolved and
// checked against the guarded places.
int CAshgrindDlg::AddFolderContents(const QByteArray& path)
{
    return m_listFiller.AddFolderContents(ResolveListedPath(path));
}

// Rows keep their folder from listing; no caller cuts a path again.
QByteArray CAshgrindDlg::GetParentDir(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}
