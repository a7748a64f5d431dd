#pragma once

#include "shred/ListedPath.h"
#include "shred/ListedRows.h"
#include "shred/ShredOutcome.h"
#include "shred/TrashLink.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

// The shred list: one row per path to shred, appended in order and never
// reordered; only Clear removes rows. Column 0 holds the name, column 1 the
// size in KB rounded up (or the folder marker), column 2 the directory ending
// in "/"; column 2 followed by column 0 is the row's path. Column 0 carries the
// check box (checked = to be shredded) and the row image (0 pending, 1 shredded).
// Each row also keeps what it names (ListedPath): the path as native bytes,
// which the columns show decoded, and the identities taken when it was listed.
// ShredListFiller fills it.
class ShredList : public QAbstractTableModel, public ListedRows
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn = 0,
        SizeColumn = 1,
        DirColumn = 2,
        ColumnCount = 3
    };
    enum Role
    {
        ImageRole = Qt::UserRole + 1
    };
    enum Image
    {
        ImagePending = 0,
        ImageShredded = 1
    };

    explicit ShredList(QObject* parent = nullptr);

    // The list operations: append-only rows, check state and image per row.
    int Count() const override { return int(m_rows.size()); }
    int AppendRow(const ListedPath& listed, const QString& size);
    QString Text(int row, int column) const;
    QByteArray Path(int row) const; // what column 2 followed by column 0 shows, as native bytes
    ListedPath Listed(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int ImageOf(int row) const;
    void SetImage(int row, int image);
    void Clear();
    // What the engine made of the row; shown as the row's tooltip. A file
    // whose length changed gets its size column again.
    void SetOutcome(int row, const ShredOutcome& outcome);
    QString Note(int row) const; // the tooltip, empty when there is none
    // Marks the row shredded (image 1) and spends it: it never names a file
    // again, whatever takes its name or inode number later.
    void MarkShredded(int row);

    // True when some row's directory and name, joined, equal the path exactly.
    bool IsPathInList(const QByteArray& path) const override;
    void AppendFileRow(const ListedPath& listed) override;
    // Appends a folder row ("目录") for what listed names.
    void AppendFolderRow(const ListedPath& listed) override;

    // What the name and folder columns show, and the tooltip, for a row whose
    // path is not what the user knows it by (a trashed item: its original
    // name and folder). Shown only; the row still names what it listed.
    void ShowAs(int row, const QString& name, const QString& dir, const QString& note);
    void SetTrashLink(int row, const TrashLink& link);
    TrashLink TrashLinkOf(int row) const;

    // Decorations for the two row images (pixmaps, set by the dialog).
    void SetImages(const QVariant& pending, const QVariant& shredded);

    // Model interface for the view.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    static const QString& FolderMarker(); // "目录"

private:
    struct Row
    {
        ListedPath listed;
        QString name; // the columns: listed's name and folder decoded for display
        QString size;
        QString dir;
        bool checked = true;
        int image = ImagePending;
        QString note;
        TrashLink trash;
    };

    QVector<Row> m_rows;
    QSet<QByteArray> m_listedPaths; // every row's joined path, for the duplicate test
    QString m_headers[ColumnCount];
    QVariant m_images[2];
};
