#include "ui/CAshgrindDlg.h"

#include "platform/InstanceServer.h"
#include "platform/gui/BringForward.h"
#include "platform/gui/DialogUnits.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowShape.h"
#include "res/AppTitle.h"
#include "res/ResourceIds.h"
#include "settings/gui/OptionDlgTexts.h"
#include "shred/TrashListing.h"
#include "skin/AppIcon.h"
#include "skin/CStatusLine.h"
#include "skin/ScaledPicture.h"
#include "skin/SkinFonts.h"
#include "skin/SkinPalette.h"
#include "ui/MainDialogTexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <functional>

#ifndef ASHGRIND_FEEDBACK_URL
#define ASHGRIND_FEEDBACK_URL "https://ashgrind.org"
#endif

using namespace MainDialogTexts;

namespace {

// Width of a sunken client edge.
constexpr int kClientEdge = 2;

// A 16 x 16 row picture whose black pixels are see-through, with its
// twice-size artwork for scaled screens; a selected row shows it untinted.
QIcon LoadRowImage(unsigned id)
{
    const ScaledPicture picture =
        ScaledPicture::Load(ResourcePath(id, QStringLiteral("BMP")), SkinPalette::kRowImageKey);
    QIcon icon;
    if (picture.IsNull())
        return icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = picture.ForRatio(ratio);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Selected);
    }
    return icon;
}

// Boxes about the start paths (a refused place, the row limit), held back
// until the window is first on the screen, so that they appear over it rather
// than alone before it exists.
class HeldBoxes : public QObject
{
public:
    explicit HeldBoxes(QWidget* window) : QObject(window), m_window(window) {}

    void Hold(std::function<void()> box) { m_held.append(std::move(box)); }

    // Shows what was held once the window is exposed; then goes.
    void ShowOnceUp()
    {
        if (m_held.isEmpty()) {
            deleteLater();
            return;
        }
        QWindow* handle = m_window->windowHandle();
        if (handle && !handle->isExposed())
            handle->installEventFilter(this);
        else
            QTimer::singleShot(0, this, &HeldBoxes::ShowHeld);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = m_window->windowHandle();
        if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            // Not from inside the window's expose: the boxes are modal.
            QTimer::singleShot(0, this, &HeldBoxes::ShowHeld);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void ShowHeld()
    {
        for (const std::function<void()>& box : std::as_const(m_held))
            box();
        deleteLater();
    }

    QWidget* m_window;
    QList<std::function<void()>> m_held;
};

} // namespace

CAshgrindDlg::CAshgrindDlg(AshgrindSettings& settings, QWidget* parent)
    : CBitmapDialog(parent), m_settings(settings), m_listFiles(this), m_progress(this), m_btnMinimize(this),
      m_btnClose(this), m_btnStart(this), m_btnExit(this), m_btnClear(this), m_btnAddFiles(this), m_btnAddFolder(this),
      m_btnSettings(this), m_btnSelectNone(this), m_btnSelectAll(this), m_linkFeedback(this)
{
    m_icon = ApplicationIcon();
    m_commandButtons = {&m_btnSettings, &m_btnAddFiles, &m_btnAddFolder, &m_btnClear, &m_btnStart, &m_btnExit};

    // A captionless pop-up with its own taskbar entry, kept above other windows.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    PrepareShapedWindow(this);
    setWindowTitle(kAppTitle);
    SetTemplateSize(368, 247);
    CreateControls();
}

CAshgrindDlg::~CAshgrindDlg()
{
    // The list view goes before its model.
    m_listFiles.setModel(nullptr);
}

void CAshgrindDlg::CreateControls()
{
    m_statusText = new CStatusLine(this);
    auto* listLabel = new QLabel(kListLabel, this);
    auto* feedbackLabel = new QLabel(kFeedbackLabel, this);

    // The template, in tab order, at 1.5 px per dialog unit.
    PlaceControls({
        {&m_listFiles, IDC_FILE_LIST, DluRect(13, 62, 272, 138)},
        {&m_btnAddFiles, IDC_ADD_FILES, DluRect(301, 101, 53, 17)},
        {&m_btnAddFolder, IDC_ADD_FOLDER, DluRect(301, 130, 53, 17)},
        {&m_btnClear, IDC_CLEAR_LIST, DluRect(301, 159, 53, 17)},
        {&m_btnSettings, IDC_WIPE_SETTINGS, DluRect(301, 72, 53, 17)},
        {&m_btnExit, IDC_EXIT, DluRect(301, 217, 53, 17)},
        {&m_progress, IDC_PROGRESS, DluRect(13, 223, 281, 12)},
        {&m_btnStart, IDC_START_SHRED, DluRect(301, 188, 53, 17)},
        {m_statusText, IDC_STATUS_TEXT, DluRect(69, 211, 219, 10)},
        {&m_btnSelectAll, IDC_SELECT_ALL, DluRect(12, 208, 21, 13)},
        {&m_btnSelectNone, IDC_SELECT_NONE, DluRect(32, 208, 28, 13)},
        {listLabel, 0, DluRect(8, 34, 233, 11)},
        {&m_btnClose, IDC_TITLE_CLOSE, DluRect(345, 0, 18, 11)},
        {&m_btnMinimize, IDC_TITLE_MINIMIZE, DluRect(328, 0, 18, 11)},
        {&m_linkFeedback, IDC_FEEDBACK_LINK, DluRect(276, 33, 85, 13)},
        {feedbackLabel, 0, DluRect(238, 33, 38, 12)},
    });

    m_btnAddFiles.setText(QStringLiteral("添加文件"));
    m_btnAddFolder.setText(QStringLiteral("添加文件夹"));
    m_btnClear.setText(QStringLiteral("清空列表"));
    m_btnSettings.setText(OptionDlgTexts::kTitle);
    m_btnExit.setText(QStringLiteral("退出系统"));
    m_btnStart.setText(QStringLiteral("开始粉碎"));
    m_btnSelectAll.setText(QStringLiteral("全选"));
    m_btnSelectNone.setText(QStringLiteral("全不选"));
    m_linkFeedback.setText(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // For screen readers: the captions name the text buttons; the rest are
    // named here, and each label names the control it stands beside.
    m_listFiles.setAccessibleName(kListName);
    m_listFiles.setAccessibleDescription(kListHint);
    listLabel->setBuddy(&m_listFiles);
    m_linkFeedback.setAccessibleName(kFeedbackName);
    feedbackLabel->setBuddy(&m_linkFeedback);
    m_btnMinimize.setAccessibleName(kMinimizeName);
    m_btnClose.setAccessibleName(kCloseName);
    m_progress.setAccessibleName(kProgressName);
    // The progress bar's sunken client edge: the bar draws inside it, and the
    // edge itself is never drawn, so the picture shows there.
    m_progress.setContentsMargins(kClientEdge, kClientEdge, kClientEdge, kClientEdge);
    m_listFiles.setModel(&m_shredList);

    connect(&m_btnAddFiles, &QAbstractButton::clicked, this, &CAshgrindDlg::OnAddFiles);
    connect(&m_btnAddFolder, &QAbstractButton::clicked, this, &CAshgrindDlg::OnAddFolder);
    connect(&m_btnClear, &QAbstractButton::clicked, this, &CAshgrindDlg::OnClearList);
    connect(&m_btnSettings, &QAbstractButton::clicked, this, &CAshgrindDlg::OnWipeSettings);
    connect(&m_btnExit, &QAbstractButton::clicked, this, &CAshgrindDlg::OnExit);
    connect(&m_btnStart, &QAbstractButton::clicked, this, &CAshgrindDlg::OnStartShred);
    connect(&m_btnSelectAll, &QAbstractButton::clicked, this, &CAshgrindDlg::OnSelectAll);
    connect(&m_btnSelectNone, &QAbstractButton::clicked, this, &CAshgrindDlg::OnSelectNone);
    connect(&m_btnClose, &QAbstractButton::clicked, this, &CAshgrindDlg::OnTitleClose);
    connect(&m_btnMinimize, &QAbstractButton::clicked, this, &CAshgrindDlg::OnTitleMinimize);
}

QString CAshgrindDlg::StatusText() const
{
    return m_statusText->text();
}

int CAshgrindDlg::SetStartPath(const QByteArray& path)
{
    if (!path.isEmpty())
        m_startPaths.append(path);
    return 1;
}

void CAshgrindDlg::SetStartUri(const QByteArray& uri)
{
    if (!uri.isEmpty())
        m_startUris.append(uri);
}

bool CAshgrindDlg::OnInitDialog()
{
    SetBackgroundPicture(IDR_MAIN_BACKGROUND);

    // Later launches find this window through its channel, and bring it
    // forward.
    m_instanceServer = new InstanceServer([this](const QByteArray& path) { return OnAddShredPath(path); }, this);
    m_instanceServer->SetActivationHandler(
        [this](const ActivationRequest& request) { BringWindowForward(this, request); });
    m_instanceServer->SetUriHandler([this](const QByteArray& uri) { return OnAddShredUri(uri); });
    m_instanceServer->Listen();

    setWindowIcon(m_icon);

    m_linkFeedback.SetURL(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    m_linkFeedback.SetUnderline(true);

    m_progress.SetRange(0, 100);
    m_progress.SetProgressColor(SkinPalette::kProgressFilled, true);
    m_progress.SetRemainingColor(SkinPalette::kProgressRemaining, true);
    m_progress.SetTooltipText(kProgressTip, true);
    m_progress.DrawTransparent(/*repaint=*/false);

    const int listClientWidth = m_listFiles.contentsRect().width();
    m_listFiles.CreateSkinScrollbars();
    m_listFiles.SetTextColor(QColor::fromRgb(SkinPalette::kListText));

    // A 13-px cell: a positive height, not an em.
    m_fontList = SkinFonts::ListFont();
    m_listFiles.setFont(m_fontList);

    m_shredList.setHeaderData(ShredList::NameColumn, Qt::Horizontal, kColumnName);
    m_shredList.setHeaderData(ShredList::SizeColumn, Qt::Horizontal, kColumnSize);
    m_shredList.setHeaderData(ShredList::DirColumn, Qt::Horizontal, kColumnDir);
    QHeaderView* header = m_listFiles.header();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    m_listFiles.setColumnWidth(ShredList::NameColumn, 120);
    m_listFiles.setColumnWidth(ShredList::SizeColumn, 80);
    m_listFiles.setColumnWidth(ShredList::DirColumn, listClientWidth - 200);

    // Check boxes come with the rows; full-row selection; columns reorder by
    // dragging their headers.
    m_listFiles.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listFiles.setSelectionMode(QAbstractItemView::ExtendedSelection);
    header->setSectionsMovable(true);

    SetupTitleButton(m_btnMinimize, IDB_MINIMIZE_HOT, IDB_MINIMIZE_NORMAL);
    m_btnMinimize.SetFlat(true);
    SetupTitleButton(m_btnClose, IDB_CLOSE_HOT, IDB_CLOSE_NORMAL);

    for (CButtonST* button : {&m_btnSelectAll, &m_btnSelectNone}) {
        button->SetBtnCursor(IDC_BUTTON_CURSOR);
        button->DrawBorder(false);
        button->DrawTransparent(/*repaint=*/true);
        button->SetColor(CButtonST::BTNST_COLOR_FG_IN, QColor::fromRgb(SkinPalette::kSelectButtonHot));
        button->SetColor(CButtonST::BTNST_COLOR_FG_OUT, QColor::fromRgb(SkinPalette::kSelectButtonNormal));
        button->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, QColor::fromRgb(SkinPalette::kSelectButtonFocus));
    }

    m_imageList[ShredList::ImagePending] = LoadRowImage(IDB_ROW_PENDING);
    m_imageList[ShredList::ImageShredded] = LoadRowImage(IDB_ROW_SHREDDED);
    m_shredList.SetImages(m_imageList[ShredList::ImagePending], m_imageList[ShredList::ImageShredded]);
    const auto warn = [this](const QByteArray& path) { WarnGuardedPlace(path); };
    m_listFiller.SetRefusedHook(warn);
    m_listFiller.SetBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });

    SetupCommandButtons(m_commandButtons);

    // The window is not on the screen yet: what is said about the start
    // paths waits until it is.
    auto* held = new HeldBoxes(this);
    m_listFiller.SetRefusedHook(
        [this, held](const QByteArray& path) { held->Hold([this, path] { WarnGuardedPlace(path); }); });
    bool tooManyFiles = false;
    for (const QByteArray& path : std::as_const(m_startPaths)) {
        AddPathToList(path);
        tooManyFiles = tooManyFiles || m_listFiller.LastWalkStopped();
    }
    if (tooManyFiles)
        held->Hold([this] { MessageBoxes::Show(this, kTooManyFiles, kCaptionNotice, MessageBoxes::Warning); });
    for (const QByteArray& uri : std::as_const(m_startUris)) {
        const QString box = ListUri(uri);
        if (!box.isEmpty())
            held->Hold([this, box] { MessageBoxes::Show(this, box, kCaptionNotice, MessageBoxes::Warning); });
    }
    m_listFiller.SetRefusedHook(warn);
    held->ShowOnceUp();

    setAcceptDrops(true);
    return true;
}

int CAshgrindDlg::AddPathToList(const QByteArray& path)
{
    // A trashed item handed over by its place in the trash (a drop from a
    // Trash window, the context menu there) is listed by where it came from,
    // with its record.
    if (const std::optional<int> trashed = TrashListing::AddTrashedPath(m_shredList, m_listFiller, path))
        return *trashed;
    return m_listFiller.AddPathToList(path);
}

bool CAshgrindDlg::IsPathInList(const QByteArray& path) const
{
    return m_shredList.IsPathInList(path);
}

void CAshgrindDlg::SetStatusText(const QString& text)
{
    m_statusText->hide();
    m_statusText->setText(text);
    m_statusText->show();
}
