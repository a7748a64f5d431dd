#pragma once

#include "shred/GuardedPlaces.h"
#include "shred/ListedPath.h"
#include "shred/ShredOutcome.h"
#include "shred/TrashLink.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// The shred list: one row per path to shred, appended in order and never
// reordered; only Clear removes rows. Column 0 holds the name, column 1 the
// size in KB rounded up (or the folder marker), column 2 the directory ending
// in "/"; column 2 followed by column 0 is the row's path. Column 0 carries the
// check box (checked = to be shredded) and the row image (0 pending, 1 shredded).
// Each row also keeps what it names (ListedPath): the path as native bytes,
// which the columns show decoded, and the identities taken when it was listed.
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
    // AddFolderContents' result for a guarded place (the refusal hook was told).
    static constexpr int kRefused = -3;

    explicit ShredList(QObject* parent = nullptr);

    // The list operations: append-only rows, check state and image per row.
    int Count() const { return int(m_rows.size()); }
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

    // Adds one path (resolved as ResolveListedPath says): a row with its size
    // for anything that is not a folder (a file, link, FIFO, ...), or for a
    // folder (or a name that is not there) a walk of it followed by its own
    // folder row. A mount point gets its row, with the reason it will not be
    // shredded, and is not walked. 1 when handled, 0 when refused (a guarded
    // place, folder row already listed, too long a path, or the walk stopped).
    int AddPathToList(const QByteArray& path);
    // True when the last AddPathToList stopped at the row limit.
    bool LastWalkStopped() const { return m_lastWalkStopped; }
    // Walks a folder post-order: a row per file, a row per sub-folder after its
    // contents; never into another mount. 1 when the walk finished (a folder
    // that cannot be read, or a mount point, counts as empty), kWalkStopped at
    // the row limit, kRefused for a guarded place.
    int AddFolderContents(const ListedPath& folder);
    // True when some row's directory and name, joined, equal the path exactly.
    bool IsPathInList(const QByteArray& path) const;
    // Appends a folder row ("目录") for what listed names.
    void AppendFolderRow(const ListedPath& listed);

    // Adds an entry already resolved against its open folder (a trash's
    // item or record), as AddPathToList adds what it resolves: 1 when
    // handled, 0 when refused, kWalkStopped when its walk stopped.
    int AddListedEntry(const Fd& folder, const ListedPath& listed);
    // What the name and folder columns show, and the tooltip, for a row whose
    // path is not what the user knows it by (a trashed item: its original
    // name and folder). Shown only; the row still names what it listed.
    void ShowAs(int row, const QString& name, const QString& dir, const QString& note);
    void SetTrashLink(int row, const TrashLink& link);
    TrashLink TrashLinkOf(int row) const;

    // False for a guarded place (the root, the home folder and the folders
    // above it, the top-level system folders, the trash folders); the
    // refusal hook is told.
    bool Admits(const ListedPath& listed);

    // Called with true when a folder walk starts and false when it ends (calls
    // nest); the dialog shows the busy cursor.
    void SetBusyHook(std::function<void(bool busy)> hook) { m_busyHook = std::move(hook); }
    // Called with the path of each guarded place that was refused.
    void SetRefusedHook(std::function<void(const QByteArray& path)> hook) { m_refusedHook = std::move(hook); }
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

    int AddEntry(const Fd& folder, const ListedPath& listed);
    int WalkFolder(const Fd& folder, const ListedPath& listed);
    const GuardedPlaces& Guarded();
    bool IsGuarded(const ListedPath& listed);

    QVector<Row> m_rows;
    QSet<QByteArray> m_listedPaths; // every row's joined path, for the duplicate test
    QString m_headers[ColumnCount];
    QVariant m_images[2];
    std::function<void(bool)> m_busyHook;
    std::function<void(const QByteArray&)> m_refusedHook;
    std::optional<GuardedPlaces> m_guarded; // made at the first listing
    bool m_lastWalkStopped = false;
};
