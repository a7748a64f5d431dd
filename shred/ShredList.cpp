#include "shred/ShredList.h"

#include "platform/FileOps.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The walk's search pattern ("<folder>/*.*") may not reach this many units;
// deeper folders count as empty, which is also what ends the recursion.
constexpr int kMaxPatternUnits = 260;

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

QString LastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

ShredList::ShredList(QObject* parent) : QAbstractTableModel(parent) {}

const QString& ShredList::FolderMarker()
{
    static const QString marker = QStringLiteral("目录");
    return marker;
}

int ShredList::AppendRow(const QString& name, const QString& size, const QString& dir)
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{name, size, dir});
    m_listedPaths.insert(dir + name);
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

QString ShredList::Path(int row) const
{
    if (row < 0 || row >= Count())
        return QString();
    return m_rows[row].dir + m_rows[row].name;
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

int ShredList::AddPathToList(const QString& path)
{
    const int fd = FileOps::OpenExclusive(path, false);
    if (fd >= 0) {
        struct stat st;
        const quint64 length = fstat(fd, &st) == 0 ? quint64(st.st_size) : 0;
        const QString name = LastComponent(path);
        const QString dir = path.left(path.size() - name.size());
        if (!IsPathInList(path))
            AppendRow(name, QString::number((length + 1023) / 1024), dir);
        close(fd);
        return 1;
    }

    // Anything that cannot be opened as a file gets a folder row after its walk.
    if (IsPathInList(path))
        return 0;
    if (AddFolderContents(path) == kWalkStopped)
        return 0;
    AppendFolderRow(path);
    return 1;
}

int ShredList::AddFolderContents(const QString& path)
{
    BusyScope busy(m_busyHook);

    const bool endsInSlash = path.endsWith(QLatin1Char('/'));
    const int patternUnits = int(path.size()) + (endsInSlash ? 0 : 1) + 3; // "*.*"
    if (patternUnits >= kMaxPatternUnits)
        return 1;

    const QString base = endsInSlash ? path : path + QLatin1Char('/');
    int result = 1;
    FileOps::ListFolder(path, [&](const QString& name, bool isFolder) {
        const QString full = base + name;
        if (!isFolder) {
            if (Count() > kRowLimit - 1) {
                result = kWalkStopped;
                return false;
            }
            AddPathToList(full);
            return true;
        }
        // A folder already listed is walked again for new contents but keeps
        // its single row.
        const bool listed = IsPathInList(full);
        if (AddFolderContents(full) == kWalkStopped) {
            result = kWalkStopped;
            return false;
        }
        if (!listed)
            AppendFolderRow(full);
        return true;
    });
    return result;
}

bool ShredList::IsPathInList(const QString& path) const
{
    return m_listedPaths.contains(path);
}

QString ShredList::GetParentDir(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

void ShredList::AppendFolderRow(const QString& path)
{
    AppendRow(LastComponent(path), FolderMarker(), GetParentDir(path));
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
