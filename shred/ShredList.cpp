#include "shred/ShredList.h"

#include "platform/NativePath.h"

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

ShredList::ShredList(QObject* parent) : QAbstractTableModel(parent) {}

const QString& ShredList::FolderMarker()
{
    static const QString marker = QStringLiteral("目录");
    return marker;
}

int ShredList::AppendRow(const ListedPath& listed, const QString& size)
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{listed, NativePath::ToDisplay(listed.name), size, NativePath::ToDisplay(listed.dir)});
    m_listedPaths.insert(listed.Path());
    endInsertRows();
    return row;
}

QString ShredList::Text(int row, int column) const
{
    if (row < 0 || row >= Count())
        return QString();
    const Row& r = m_rows[row];
    switch (column) {
    case NameColumn:
        return r.name;
    case SizeColumn:
        return r.size;
    case DirColumn:
        return r.dir;
    default:
        return QString();
    }
}

QByteArray ShredList::Path(int row) const
{
    return Listed(row).Path();
}

ListedPath ShredList::Listed(int row) const
{
    return row >= 0 && row < Count() ? m_rows[row].listed : ListedPath();
}

bool ShredList::IsChecked(int row) const
{
    return row >= 0 && row < Count() && m_rows[row].checked;
}

void ShredList::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= Count() || m_rows[row].checked == checked)
        return;
    m_rows[row].checked = checked;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

int ShredList::ImageOf(int row) const
{
    return row >= 0 && row < Count() ? m_rows[row].image : ImagePending;
}

void ShredList::SetImage(int row, int image)
{
    if (row < 0 || row >= Count() || (image != ImagePending && image != ImageShredded) || m_rows[row].image == image)
        return;
    m_rows[row].image = image;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell, {ImageRole, Qt::DecorationRole});
}

void ShredList::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_listedPaths.clear();
    endResetModel();
}

const GuardedPlaces& ShredList::Guarded()
{
    if (!m_guarded)
        m_guarded.emplace(FileOps::HomeFolder());
    return *m_guarded;
}

bool ShredList::Admits(const ListedPath& listed)
{
    if (!Guarded().Contains(listed.entry))
        return true;
    if (m_refusedHook)
        m_refusedHook(listed.Path());
    return false;
}

int ShredList::AddPathToList(const QByteArray& path)
{
    Fd folder;
    const ListedPath listed = ResolveListedPath(path, &folder);
    if (listed.dir.isEmpty() || !Admits(listed))
        return 0;
    return AddEntry(folder, listed);
}

int ShredList::AddEntry(const Fd& folder, const ListedPath& listed)
{
    // A path too long for the kernel is left out, never cut: a cut path names
    // another file.
    if (!NativePath::Fits(listed.Path()))
        return 0;

    // A file row for a regular file that opens for reading and that no other
    // process holds open. Nothing else is ever opened here: a FIFO, device or
    // link gets a folder row without being touched, and so does anything on a
    // kernel file system.
    if (listed.entry.kind == FileOps::EntryKind::RegularFile && !FileOps::IsOnPseudoFileSystem(folder)) {
        const Fd contents =
            FileOps::OpenContents(FileOps::OpenEntry(folder, listed.name, listed.entry), FileOps::Access::Read);
        FileOps::EntryStatus status;
        if (contents && !FileOps::HeldOpenElsewhere(contents) && FileOps::Status(contents, &status)) {
            if (!IsPathInList(listed.Path()))
                AppendRow(listed, QString::number((status.size + 1023) / 1024));
            return 1;
        }
    }

    if (IsPathInList(listed.Path()))
        return 0;
    // Only a real folder opens for the walk; anything else walks as empty.
    const Fd contents = FileOps::OpenSubfolder(folder, listed.name, listed.entry, FileOps::FolderUse::List);
    if (WalkFolder(contents, listed) == kWalkStopped)
        return 0;
    AppendFolderRow(listed);
    return 1;
}

int ShredList::AddFolderContents(const QByteArray& path)
{
    return AddFolderContents(ResolveListedPath(path));
}

int ShredList::AddFolderContents(const ListedPath& folder)
{
    if (!Admits(folder))
        return kRefused;
    const Fd parent = FileOps::OpenFolder(folder.dir, FileOps::FolderUse::Reference);
    FileOps::EntryStatus status;
    const bool sameParent = FileOps::Status(parent, &status) && status.identity == folder.folder;
    const Fd contents =
        sameParent ? FileOps::OpenSubfolder(parent, folder.name, folder.entry, FileOps::FolderUse::List) : Fd();
    return WalkFolder(contents, folder);
}

int ShredList::WalkFolder(const Fd& folder, const ListedPath& listed)
{
    BusyScope busy(m_busyHook);
    int result = 1;
    FileOps::ListFolder(folder, [&](const QByteArray& name) {
        const ListedPath child = ListedChild(listed, folder, name);
        // Too deep to name: left out with everything below it.
        if (!NativePath::Fits(child.Path()))
            return true;
        if (child.entry.kind != FileOps::EntryKind::Folder) {
            if (Count() > kRowLimit - 1) {
                result = kWalkStopped;
                return false;
            }
            AddEntry(folder, child);
            return true;
        }
        // Another name of a guarded place, such as a bind mount of the root.
        if (Guarded().Contains(child.entry))
            return true;
        // A folder already listed is walked again for new contents but keeps
        // its single row.
        const bool alreadyListed = IsPathInList(child.Path());
        const Fd contents = FileOps::OpenSubfolder(folder, name, child.entry, FileOps::FolderUse::List);
        if (WalkFolder(contents, child) == kWalkStopped) {
            result = kWalkStopped;
            return false;
        }
        if (!alreadyListed)
            AppendFolderRow(child);
        return true;
    });
    return result;
}

bool ShredList::IsPathInList(const QByteArray& path) const
{
    return m_listedPaths.contains(path);
}

QByteArray ShredList::GetParentDir(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

void ShredList::AppendFolderRow(const ListedPath& listed)
{
    AppendRow(listed, FolderMarker());
}

void ShredList::SetImages(const QVariant& pending, const QVariant& shredded)
{
    m_images[ImagePending] = pending;
    m_images[ImageShredded] = shredded;
    if (Count() > 0)
        emit dataChanged(index(0, NameColumn), index(Count() - 1, NameColumn), {Qt::DecorationRole});
}

int ShredList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int ShredList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ShredList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || index.column() >= ColumnCount)
        return QVariant();
    const Row& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::CheckStateRole:
        if (index.column() == NameColumn)
            return r.checked ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return m_images[r.image];
        break;
    case ImageRole:
        return r.image;
    default:
        break;
    }
    return QVariant();
}

bool ShredList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= Count() || index.column() != NameColumn)
        return false;
    if (role == Qt::CheckStateRole) {
        SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == ImageRole) {
        const int image = value.toInt();
        if (image != ImagePending && image != ImageShredded)
            return false;
        SetImage(index.row(), image);
        return true;
    }
    return false;
}

Qt::ItemFlags ShredList::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant ShredList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount &&
        (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers[section];
    // Screen readers hear a caption without the blanks that place it.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount && role == Qt::AccessibleTextRole)
        return m_headers[section].trimmed();
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ShredList::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
