#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The shred list: one row per path to shred, appended in order and never
// reordered; only Clear removes rows. Column 0 holds the name, column 1 the
// size in KB rounded up (or the folder marker), column 2 the directory ending
// in "/"; column 2 followed by column 0 is the row's path. Column 0 carries the
// check box (checked = to be shredded) and the row image (0 pending, 1 shredded).
class ShredList : public QAbstractTableModel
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

    // A walk stops before adding a file row once the list holds this many rows.
    static constexpr int kRowLimit = 500;
    // AddFolderContents' result when the walk stopped at the row limit.
    static constexpr int kWalkStopped = -2;

    explicit ShredList(QObject* parent = nullptr);

    // The list operations: append-only rows, check state and image per row.
    int Count() const { return int(m_rows.size()); }
    int AppendRow(const QString& name, const QString& size, const QString& dir);
    QString Text(int row, int column) const;
    QString Path(int row) const; // column 2 followed by column 0
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int ImageOf(int row) const;
    void SetImage(int row, int image);
    void Clear();

    // Adds one path: a file row, or (for anything that cannot be opened as a
    // regular file) a walk of it followed by its own folder row. 1 when
    // handled, 0 when refused (folder row already listed, or the walk stopped).
    int AddPathToList(const QString& path);
    // Walks a folder post-order: a row per file, a row per sub-folder after its
    // contents. 1 when the walk finished, kWalkStopped at the row limit.
    int AddFolderContents(const QString& path);
    // True when some row's directory and name, joined, equal the path exactly.
    bool IsPathInList(const QString& path) const;
    // The path up to and including its last "/", or empty without one.
    static QString GetParentDir(const QString& path);
    // Appends a folder row for path: its last component, "目录", its parent dir.
    void AppendFolderRow(const QString& path);

    // Called with true when a folder walk starts and false when it ends (calls
    // nest); the dialog shows the busy cursor.
    void SetBusyHook(std::function<void(bool busy)> hook) { m_busyHook = std::move(hook); }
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
        QString name;
        QString size;
        QString dir;
        bool checked = true;
        int image = ImagePending;
    };

    QVector<Row> m_rows;
    QSet<QString> m_listedPaths; // every row's joined path, for the duplicate test
    QString m_headers[ColumnCount];
    QVariant m_images[2];
    std::function<void(bool)> m_busyHook;
};
