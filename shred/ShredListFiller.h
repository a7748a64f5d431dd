#pragma once

#include "shred/GuardedPlaces.h"
#include "shred/ListedPath.h"
#include "shred/ListedRows.h"

#include <QByteArray>

#include <functional>
#include <optional>

// Fills the shred list: one path at a time, a folder by walking it
// post-order (a row per file, a row per sub-folder after its contents, never
// into another mount), within the row limit, and never a guarded place. The
// rows go to the list through ListedRows.
class ShredListFiller
{
public:
    // A walk stops before adding a file row once the list holds this many rows.
    static constexpr int kRowLimit = 500;
    // AddFolderContents' result when the walk stopped at the row limit.
    static constexpr int kWalkStopped = -2;
    // AddFolderContents' result for a guarded place (the refusal hook was told).
    static constexpr int kRefused = -3;

    explicit ShredListFiller(ListedRows& rows) : m_rows(rows) {}
    ShredListFiller(const ShredListFiller&) = delete;
    ShredListFiller& operator=(const ShredListFiller&) = delete;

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
    // Adds an entry already resolved against its open folder (a trash's
    // item or record), as AddPathToList adds what it resolves: 1 when
    // handled, 0 when refused, kWalkStopped when its walk stopped.
    int AddListedEntry(const Fd& folder, const ListedPath& listed);

    // False for a guarded place (the root, the home folder and the folders
    // above it, the top-level system folders, the trash folders); the
    // refusal hook is told.
    bool Admits(const ListedPath& listed);

    // Called with true when a folder walk starts and false when it ends (calls
    // nest); the dialog shows the busy cursor.
    void SetBusyHook(std::function<void(bool busy)> hook) { m_busyHook = std::move(hook); }
    // Called with the path of each guarded place that was refused.
    void SetRefusedHook(std::function<void(const QByteArray& path)> hook) { m_refusedHook = std::move(hook); }

private:
    int AddEntry(const Fd& folder, const ListedPath& listed);
    int WalkFolder(const Fd& folder, const ListedPath& listed);
    const GuardedPlaces& Guarded();
    bool IsGuarded(const ListedPath& listed);

    ListedRows& m_rows;
    std::function<void(bool)> m_busyHook;
    std::function<void(const QByteArray&)> m_refusedHook;
    std::optional<GuardedPlaces> m_guarded; // made at the first listing
    bool m_lastWalkStopped = false;
};
