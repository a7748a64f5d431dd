#pragma once

#include "settings/AshgrindSettings.h"
#include "shred/EventPump.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"
#include "skin/CBitmapDialog.h"
#include "skin/CButtonST.h"
#include "skin/CCylinderProgressCtrlST.h"
#include "skin/CHyperLink.h"
#include "skin/CSkinListCtrl.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>

class FolderFlushes;
class FreeSpaceStep;
struct ShredHooks;
namespace MountTable {
class Cache;
}
class InstanceServer;
class QLabel;

// Control ids of the main dialog.
enum MainDialogControl : int
{
    IDC_FILE_LIST = 1000,
    IDC_ADD_FILES = 1001,
    IDC_ADD_FOLDER = 1002,
    IDC_CLEAR_LIST = 1003,
    IDC_WIPE_SETTINGS = 1004,
    IDC_EXIT = 1005,
    IDC_PROGRESS = 1006,
    IDC_START_SHRED = 1007,
    IDC_STATUS_TEXT = 1008,
    IDC_SELECT_ALL = 1009,
    IDC_SELECT_NONE = 1010,
    IDC_TITLE_CLOSE = 1015,
    IDC_TITLE_MINIMIZE = 1016,
    IDC_FEEDBACK_LINK = 1018,
};

// The main window: the shred list, its commands, the shred run.
class CAshgrindDlg : public CBitmapDialog
{
    Q_OBJECT
public:
    // settings are the application's; the dialog reads and changes them.
    explicit CAshgrindDlg(AshgrindSettings& settings, QWidget* parent = nullptr);
    ~CAshgrindDlg() override;

    // A path given at start-up (native bytes), added to the list when the
    // dialog initialises; several calls list several paths, in order.
    int SetStartPath(const QByteArray& path);
    // A URI given at start-up (--trash, --uri=), listed when the dialog
    // initialises, after the paths.
    void SetStartUri(const QByteArray& uri);

    // Shred list operations (the rows live in m_shredList, filled by
    // m_listFiller and shown by m_listFiles).
    // Paths are native bytes.
    int AddPathToList(const QByteArray& path);
    bool IsPathInList(const QByteArray& path) const;

    // Shred engine.
    int ShredPath(const ListedPath& target, ShredOutcome* outcome = nullptr);

    // Shred run.
    void EnableShredControls(bool enable);

    // Kept under their names for a port; nothing here calls them (see
    // CAshgrindDlgUnusedOnLinux.cpp for why).
    enum PathClass : int
    {
        PATH_MISSING = 0,
        PATH_FOLDER = 1,
        PATH_FILE = 2,
    };
    static int ClassifyPath(QByteArray path);
    int AddFolderContents(const QByteArray& path);
    static QByteArray GetParentDir(const QByteArray& path);

    // Handlers.
    void OnAddFiles();
    void OnAddFolder();
    void OnClearList();
    void OnWipeSettings();
    void OnExit();
    void OnStartShred();
    void OnSelectAll();
    void OnSelectNone();
    void OnTitleClose();
    void OnTitleMinimize();
    int OnAddShredPath(const QByteArray& path);
    // A handed-over URI: trash:/// URIs list what they name in this user's
    // trash; any other is refused with a box (shown once answered).
    int OnAddShredUri(const QByteArray& uri);
    void OnDropFiles(const QList<QUrl>& urls);

    // State read by tests and by the run.
    ShredList& List() { return m_shredList; }
    bool IsShredding() const { return m_bShredding != 0; }
    bool StopRequested() const { return m_bStop != 0; }
    QString StatusText() const;
    InstanceServer* Channel() const { return m_instanceServer; }
    // Test seam: called each time a run turns the event loop (before each
    // block), after the loop's own events. Handlers run from here as they
    // would from a click at that moment.
    void SetPumpHook(std::function<void()> hook) { m_pumpHook = std::move(hook); }

signals:
    // Emitted when a run has shown its summary (tests wait for it).
    void shredRunFinished(int total, int shredded);

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    // The engine's hooks for this dialog: its pump, stop flag, status line and bar.
    ShredHooks RunHooks();
    // After a run: the box that offers to overwrite the free space of volumes
    // where old contents may remain, and the fill when the answer is 是.
    void OfferFreeSpaceFill(const FreeSpaceStep& freeSpace);
    void SetStatusText(const QString& text);
    void WarnGuardedPlace(const QByteArray& path);
    // A handed-over path: added, and the row limit said when its walk stopped
    // there (once for a burst, after the hand-off is answered).
    void AddHandedPath(const QByteArray& path);
    // Lists what a URI names (a local file, or trash:///...); returns the box
    // to show about it, empty when there is none.
    QString ListUri(const QByteArray& uri);

    AshgrindSettings& m_settings; // the application's
    // Controls and state of the dialog.
    CSkinListCtrl m_listFiles;
    CCylinderProgressCtrlST m_progress;
    QIcon m_icon;
    QIcon m_imageList[2]; // at both sizes
    QList<QByteArray> m_startPaths;
    QList<QByteArray> m_startUris;
    int m_bShredding = 0;
    int m_bStop = 0;
    bool m_bFilling = false; // the free space is being written, after a run
    QFont m_fontList;
    QList<CButtonST*> m_commandButtons;
    CButtonST m_btnMinimize;
    CButtonST m_btnClose;
    CButtonST m_btnStart;
    CButtonST m_btnExit;
    CButtonST m_btnClear;
    CButtonST m_btnAddFiles;
    CButtonST m_btnAddFolder;
    CButtonST m_btnSettings;
    CButtonST m_btnSelectNone;
    CButtonST m_btnSelectAll;
    CHyperLink m_linkFeedback;

    ShredList m_shredList;
    ShredListFiller m_listFiller{m_shredList}; // fills m_shredList
    TimeSlicedPump m_pump;                     // keeps the window alive during a run
    std::function<void()> m_pumpHook;
    FolderFlushes* m_folderFlushes = nullptr; // the run's, while it goes on
    MountTable::Cache* m_mounts = nullptr;    // the run's mounts, while it goes on
    // The run's test for folders it removes later (ShredHooks::isListedFolder).
    std::function<bool(const FileOps::FileIdentity&)> m_isListedFolder;
    bool m_tooManyFilesPending = false; // the row-limit box is queued
    QLabel* m_statusText = nullptr;
    InstanceServer* m_instanceServer = nullptr;
    int m_pendingResult = -1; // a close asked for during a run, applied after it
};
