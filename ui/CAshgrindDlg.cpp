#include "ui/CAshgrindDlg.h"

#include "platform/InstanceChannel.h"
#include "platform/gui/DialogUnits.h"
#include "res/ResourceIds.h"
#include "skin/SkinFonts.h"
#include "ui/MainDialogTexts.h"

#include <QApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QImage>
#include <QLabel>

#ifndef ASHGRIND_FEEDBACK_URL
#define ASHGRIND_FEEDBACK_URL "https://ashgrind.org"
#endif

using namespace MainDialogTexts;

namespace {

constexpr QRgb kListBackground = qRgb(237, 241, 250);
constexpr QRgb kListText = qRgb(63, 61, 101);
const QColor kMagenta(255, 0, 255);
// Width of a sunken client edge.
constexpr int kClientEdge = 2;

// A 16 x 16 row picture whose black pixels are see-through.
QPixmap LoadRowImage(unsigned id)
{
    QPixmap picture(ResourcePath(id, QStringLiteral("BMP")));
    if (!picture.isNull())
        picture.setMask(QBitmap::fromImage(picture.toImage().createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor)));
    return picture;
}

} // namespace

CAshgrindDlg::CAshgrindDlg(QWidget* parent)
    : CBitmapDialog(IDD_MAIN_DIALOG, parent), m_listFiles(this), m_progress(this), m_btnMinimize(this),
      m_btnClose(this), m_btnStart(this), m_btnExit(this), m_btnClear(this), m_btnAddFiles(this), m_btnAddFolder(this),
      m_btnSettings(this), m_btnSelectNone(this), m_btnSelectAll(this), m_linkFeedback(this)
{
    for (int size : kIconSizes)
        m_hIcon.addFile(QStringLiteral(":/res/%1-%2.png").arg(IDR_MAINFRAME).arg(size), QSize(size, size));
    m_commandButtons = {&m_btnSettings, &m_btnAddFiles, &m_btnAddFolder, &m_btnClear, &m_btnStart, &m_btnExit};

    // A captionless pop-up with its own taskbar entry, kept above other windows.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("文件粉碎器"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(DluX(368), DluY(247));
    CreateControls();
}

CAshgrindDlg::~CAshgrindDlg()
{
    // The list view goes before its model.
    m_listFiles.setModel(nullptr);
}

void CAshgrindDlg::CreateControls()
{
    struct Placement
    {
        QWidget* control;
        int id;
        QRect rect;
    };
    m_statusText = new QLabel(this);
    auto* listLabel = new QLabel(kListLabel, this);
    auto* feedbackLabel = new QLabel(kFeedbackLabel, this);

    // The template, in tab order, at 1.5 px per dialog unit.
    const Placement placements[] = {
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
    };
    QWidget* previous = nullptr;
    for (const Placement& p : placements) {
        p.control->setGeometry(p.rect);
        if (p.id)
            p.control->setProperty("controlId", p.id);
        // Qt ignores a tab-order link that names a control without focus, which
        // would break the chain there: only controls that take the focus are linked.
        if (p.control->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, p.control);
        previous = p.control;
    }

    m_btnAddFiles.setText(QStringLiteral("添加文件"));
    m_btnAddFolder.setText(QStringLiteral("添加文件夹"));
    m_btnClear.setText(QStringLiteral("清空列表"));
    m_btnSettings.setText(QStringLiteral("擦写设置"));
    m_btnExit.setText(QStringLiteral("退出系统"));
    m_btnStart.setText(QStringLiteral("开始粉碎"));
    m_btnSelectAll.setText(QStringLiteral("全选"));
    m_btnSelectNone.setText(QStringLiteral("全不选"));
    m_linkFeedback.setText(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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

QWidget* CAshgrindDlg::Control(int id) const
{
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->property("controlId").toInt() == id)
            return child;
    }
    return nullptr;
}

QString CAshgrindDlg::StatusText() const
{
    return m_statusText->text();
}

int CAshgrindDlg::SetStartPath(const QByteArray& path)
{
    if (!path.isEmpty())
        m_strStartPath.append(path);
    return 1;
}

int CAshgrindDlg::DoModal()
{
    return exec();
}

void CAshgrindDlg::showEvent(QShowEvent* event)
{
    // The set-up runs once, before the window is first painted, so the start
    // path's rows are there when it appears.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CBitmapDialog::showEvent(event);
}

bool CAshgrindDlg::OnInitDialog()
{
    SetBackgroundPicture(IDR_MAIN_BACKGROUND);

    // Later launches find this window through its channel.
    m_instanceServer = new InstanceServer([this](const QByteArray& path) { return OnAddShredPath(path); }, this);
    m_instanceServer->Listen();

    setWindowIcon(m_hIcon);

    m_linkFeedback.SetURL(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    m_linkFeedback.SetUnderline(true);

    m_progress.SetRange(0, 100);
    m_progress.SetProgressColor(0xFF6495ED, true);
    m_progress.SetRemainingColor(0xFFFAFAD2, true);
    m_progress.SetTooltipText(kProgressTip, true);
    m_progress.DrawTransparent(false);

    const int listClientWidth = m_listFiles.contentsRect().width();
    m_listFiles.CreateSkinScrollbars();
    m_listFiles.SetBkColor(QColor::fromRgb(kListBackground));
    m_listFiles.SetTextColor(QColor::fromRgb(kListText));

    // A 13-px cell: a positive height, not an em.
    m_fontList = SkinFonts::FromCellHeight(QStringLiteral("Verdana"), 13);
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

    m_btnMinimize.SetBitmaps(IDB_MINIMIZE_HOT, kMagenta, IDB_MINIMIZE_NORMAL, kMagenta);
    m_btnMinimize.DrawBorder(false);
    m_btnMinimize.DrawTransparent(false);
    m_btnMinimize.SetFlat(true);
    m_btnClose.SetBitmaps(IDB_CLOSE_HOT, kMagenta, IDB_CLOSE_NORMAL, kMagenta);
    m_btnClose.DrawBorder(false);
    m_btnClose.DrawTransparent(false);

    for (CButtonST* button : {&m_btnSelectAll, &m_btnSelectNone}) {
        button->SetBtnCursor(IDC_BUTTON_CURSOR);
        button->DrawBorder(false);
        button->DrawTransparent(true);
        button->SetColor(CButtonST::BTNST_COLOR_FG_IN, QColor(120, 187, 238));
        button->SetColor(CButtonST::BTNST_COLOR_FG_OUT, QColor(9, 40, 219));
        button->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, QColor(9, 40, 219));
    }

    m_imageList[ShredList::ImagePending] = LoadRowImage(IDB_ROW_PENDING);
    m_imageList[ShredList::ImageShredded] = LoadRowImage(IDB_ROW_SHREDDED);
    m_shredList.SetImages(m_imageList[ShredList::ImagePending], m_imageList[ShredList::ImageShredded]);
    m_shredList.SetRefusedHook([this](const QByteArray& path) { WarnGuardedPlace(path); });
    m_shredList.SetBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });

    SetupCommandButtons();

    for (const QByteArray& path : std::as_const(m_strStartPath))
        AddPathToList(path);

    setAcceptDrops(true);

    CenterWindow();
    return true;
}

void CAshgrindDlg::SetupCommandButtons()
{
    for (CButtonST* button : m_commandButtons) {
        button->SetAlign(CButtonST::ST_ALIGN_OVERLAP);
        button->SetBtnCursor(IDC_BUTTON_CURSOR);
        button->DrawBorder(false);
        button->DrawTransparent(true);
        button->SetColor(CButtonST::BTNST_COLOR_BK_IN, QColor(237, 241, 250));
        button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, QColor(237, 241, 250));
        button->SetBitmaps(IDB_BUTTON_HOT, Qt::white, IDB_BUTTON_NORMAL, Qt::white);
    }
}

int CAshgrindDlg::AddPathToList(const QByteArray& path)
{
    return m_shredList.AddPathToList(path);
}

int CAshgrindDlg::AddFolderContents(const QByteArray& path)
{
    return m_shredList.AddFolderContents(path);
}

bool CAshgrindDlg::IsPathInList(const QByteArray& path) const
{
    return m_shredList.IsPathInList(path);
}

QByteArray CAshgrindDlg::GetParentDir(const QByteArray& path)
{
    return ShredList::GetParentDir(path);
}

void CAshgrindDlg::SetStatusText(const QString& text)
{
    m_statusText->hide();
    m_statusText->setText(text);
    m_statusText->show();
}
