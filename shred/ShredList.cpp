/*
 * Keeps the shred list as a Qt table model. Each row holds the ListedPath it names, plus its
 * display strings, check state, image index, tooltip note and trash link. Rows enter only through
 * AppendRow and leave only through Clear, so row numbers stay stable while the list lives. A set
 * of joined native paths mirrors the rows for IsPathInList, and each setter checks the row range
 * before emitting dataChanged for just the roles it touched.
 */
#include "shred/ShredList.h"

#include "platform/NativePath.h"

namespace {

// Rounds up to whole KB: 0 bytes gives "0", 1 and 1024 give "1", and 1025 gives "2".
QString SizeText(quint64 bytes)
{
    return QString::number((bytes + 1023) / 1024);
}

} // namespace

ShredList::ShredList(QObject* parent) : QAbstractTableModel(parent) {}

const QString& ShredList::FolderMarker()
{
    static const QString marker = QStringLiteral("目录");
    return marker;
}

// Returns the new row's index, which is the count before the insert. beginInsertRows must come
// before the vector grows, and endInsertRows after both containers are updated. It does not test
// for duplicates itself; the filler asks IsPathInList first.
int ShredList::AppendRow(const ListedPath& listed, const QString& size)
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    Row added;
    added.listed = listed;
    added.name = NativePath::ToDisplay(listed.name);
    added.size = size;
    added.dir = NativePath::ToDisplay(listed.dir);
    // Said from the start: the engine will refuse it.
    if (listed.mountPoint)
        added.note = OutcomeText(ShredOutcome::Of(ShredOutcome::Kind::MountPoint));
    m_rows.append(added);
    // Keeps IsPathInList in step with the rows; a path appended twice stays one set entry.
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
    // Emits nothing when the state is unchanged, so a repeated click or setData call does not
    // repaint.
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
    // Only 0 and 1 are accepted because data indexes the two-entry m_images with the row's image.
    if (row < 0 || row >= Count() || (image != ImagePending && image != ImageShredded) || m_rows[row].image == image)
        return;
    m_rows[row].image = image;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell, {ImageRole, Qt::DecorationRole});
}

void ShredList::SetOutcome(int row, const ShredOutcome& outcome)
{
    if (row < 0 || row >= Count())
        return;
    Row& r = m_rows[row];
    r.note = OutcomeText(outcome);
    // A folder row keeps its marker, while a file row shows the length the engine left: sizeLeft 0
    // turns "12" into "0". The whole row is refreshed because the note is every column's tooltip.
    if (outcome.sizeLeft && r.size != FolderMarker())
        r.size = SizeText(*outcome.sizeLeft);
    emit dataChanged(index(row, NameColumn), index(row, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

QString ShredList::Note(int row) const
{
    return row >= 0 && row < Count() ? m_rows[row].note : QString();
}

void ShredList::MarkShredded(int row)
{
    if (row < 0 || row >= Count())
        return;
    // Sets spent on the stored ListedPath, which Listed hands back from then on. It then goes
    // through SetImage for the image change and its signal.
    m_rows[row].listed.spent = true;
    SetImage(row, ImageShredded);
}

void ShredList::Clear()
{
    // Both containers are cleared inside one reset, so the path set never outlives its rows.
    beginResetModel();
    m_rows.clear();
    m_listedPaths.clear();
    endResetModel();
}

void ShredList::ShowAs(int row, const QString& name, const QString& dir, const QString& note)
{
    if (row < 0 || row >= Count())
        return;
    Row& r = m_rows[row];
    // Only the display strings change. listed and the path set keep the listed path, so Path and
    // IsPathInList still see the real location.
    r.name = name;
    r.dir = dir;
    r.note = note;
    emit dataChanged(index(row, NameColumn), index(row, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

void ShredList::SetTrashLink(int row, const TrashLink& link)
{
    if (row >= 0 && row < Count())
        m_rows[row].trash = link;
}

TrashLink ShredList::TrashLinkOf(int row) const
{
    return row >= 0 && row < Count() ? m_rows[row].trash : TrashLink();
}

bool ShredList::IsPathInList(const QByteArray& path) const
{
    return m_listedPaths.contains(path);
}

void ShredList::AppendFileRow(const ListedPath& listed)
{
    AppendRow(listed, SizeText(listed.size));
}

void ShredList::AppendFolderRow(const ListedPath& listed)
{
    AppendRow(listed, FolderMarker());
}

void ShredList::SetImages(const QVariant& pending, const QVariant& shredded)
{
    m_images[ImagePending] = pending;
    m_images[ImageShredded] = shredded;
    // With no rows there is no valid last index to report, so the signal is skipped.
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
    // The check box and image belong to the name column only, while ImageRole and the tooltip
    // answer for every column.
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
    case Qt::ToolTipRole:
        if (!r.note.isEmpty())
            return r.note;
        break;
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
        // Any value other than Qt::Checked, partial included, unchecks the row; true is returned
        // even when nothing changed.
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
    // There is no ItemIsEditable flag, so the texts change only through the list's own methods.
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
    // Stored as given, blanks included; headerData trims them only for the accessible text.
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
