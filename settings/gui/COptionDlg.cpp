#include "settings/gui/COptionDlg.h"

#include "platform/gui/DialogUnits.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowShape.h"
#include "res/AppTitle.h"
#include "res/ResourceIds.h"
#include "settings/ShellMenu.h"
#include "settings/gui/OptionDlgTexts.h"
#include "skin/BuddyUpDown.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <optional>

using namespace OptionDlgTexts;

namespace {

// Only this many characters of the edit are read, as by a 64-unit buffer.
constexpr int kMaxReadUnits = 63;

bool IsAsciiSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a number the way the "%u" conversion does: white space skipped, an
// optional sign (a minus negates modulo 2^32), then digits up to the first
// other character. A number too long for 32 bits reads as the largest value,
// so it lands out of range instead of wrapping back into it.
std::optional<quint32> ScanUnsigned(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size() || !IsAsciiDigit(text[i]))
        return std::nullopt;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    const quint32 magnitude = quint32(value);
    return negative ? quint32(0u - magnitude) : magnitude;
}

} // namespace

COptionDlg::COptionDlg(AshgrindSettings& settings, QWidget* owner)
    : CBitmapDialog(owner), m_settings(settings), m_btnClose(this), m_btnSave(this), m_btnCancel(this)
{
    m_commandButtons = {&m_btnSave, &m_btnCancel};

    // A captionless pop-up above other windows, blocking only its owner.
    // Window flags are set before the window exists; changing them later
    // would hide and recreate it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    PrepareShapedWindow(this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(kTitle);
    SetFrameWidth(1);
    SetTemplateSize(197, 128);
    CreateControls();
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::CreateControls()
{
    m_labelPassCount = new QLabel(kPassCountLabel, this);
    m_editPassCount = new QLineEdit(this);
    auto* upDown = new BuddyUpDown(m_editPassCount, DluX(13), this);
    m_spinPassCount = upDown;
    m_checkShellMenu = new QCheckBox(kShellMenu, this);
    m_btnSave.setText(kSaveCaption);
    m_btnCancel.setText(kCancelCaption);

    // The up-down sits inside the edit's right end.
    const QRect edit = DluRect(86, 47, 72, 13);

    // The template, in tab order, at 1.5 px per dialog unit inside the frame.
    PlaceControls({
        {m_labelPassCount, 0, DluRect(30, 49, 56, 9)},
        {m_editPassCount, IDC_PASS_COUNT, edit},
        {m_spinPassCount, IDC_PASS_SPIN, upDown->RectInBuddy(edit)},
        {&m_btnSave, IDC_SAVE, DluRect(35, 100, 53, 17)},
        {&m_btnCancel, IDCANCEL, DluRect(107, 100, 53, 17)},
        {&m_btnClose, IDC_OPT_CLOSE, DluRect(178, 0, 18, 11)},
        {m_checkShellMenu, IDC_SHELL_MENU, DluRect(31, 76, 83, 10)},
    });
    m_editPassCount->installEventFilter(this);

    m_labelPassCount->setBuddy(m_editPassCount);
    m_editPassCount->setAccessibleName(kPassCountName);
    m_spinPassCount->setAccessibleName(kPassCountName);
    m_btnSave.setAccessibleName(kSaveName);
    m_btnCancel.setAccessibleName(kCancelName);
    m_btnClose.setAccessibleName(kCloseName);

    connect(&m_btnSave, &QAbstractButton::clicked, this, &COptionDlg::OnSave);
    connect(&m_btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(&m_btnClose, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_checkShellMenu, &QAbstractButton::clicked, this, &COptionDlg::OnShellMenuClick);
}

bool COptionDlg::SetPassCount(unsigned count)
{
    if (count > kMaxPassCount)
        return false;
    m_nPassCount = count;
    return true;
}

bool COptionDlg::OnInitDialog()
{
    DoDataExchange(false);
    SetBackgroundPicture(IDR_OPTIONS_BACKGROUND);
    // No instance channel here: a path handed over while this dialog is open
    // goes to the main dialog's list. Staying on top was set at construction.

    SetupTitleButton(m_btnClose, IDB_CLOSE_HOT, IDB_CLOSE_NORMAL);

    SetupCommandButtons(m_commandButtons);

    m_bShellMenu = IsShellMenuRegistered() ? 1 : 0;
    DoDataExchange(false);

    // The first control takes the focus with its text selected, so that typing
    // replaces the number instead of adding to it.
    m_editPassCount->setFocus(Qt::OtherFocusReason);
    m_editPassCount->selectAll();
    return true;
}

bool COptionDlg::DoDataExchange(bool save)
{
    if (save) {
        if (!ReadPassCount())
            return false;
        const Qt::CheckState state = m_checkShellMenu->checkState();
        m_bShellMenu = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
        return true;
    }
    m_editPassCount->setText(QString::number(m_nPassCount));
    if (m_bShellMenu < 0 || m_bShellMenu > 2)
        m_bShellMenu = 0;
    m_checkShellMenu->setCheckState(m_bShellMenu == 1   ? Qt::Checked
                                    : m_bShellMenu == 2 ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
    return true;
}

bool COptionDlg::ReadPassCount()
{
    const std::optional<quint32> value = ScanUnsigned(m_editPassCount->text().left(kMaxReadUnits));
    if (!value) {
        FailInEdit(kNotANumber);
        return false;
    }
    if (*value > kMaxPassCount) {
        FailInEdit(kOutOfRange.arg(0).arg(kMaxPassCount));
        return false;
    }
    m_nPassCount = *value;
    return true;
}

void COptionDlg::FailInEdit(const QString& message)
{
    // The framework's validation messages carry the application's title.
    MessageBox::Show(this, message, kAppTitle, MessageBox::Warning, MessageBox::Ok);
    m_editPassCount->setFocus(Qt::OtherFocusReason);
    m_editPassCount->selectAll();
}

void COptionDlg::OnShellMenuClick()
{
    // The box toggles itself; its state is read when saving.
    m_bShellMenuClicked = 1;
}

void COptionDlg::OnSave()
{
    if (!DoDataExchange(true))
        return;
    m_settings.PassCount = m_nPassCount;
    // Compared with the start-up count, not with the one in force before.
    if (m_nPassCount != kDefaultPassCount || m_bShellMenuClicked) {
        const bool on = m_bShellMenu != 0;
        ShellMenuReport report;
        report.on = on;
        if (m_settings.setShellMenu)
            report = m_settings.setShellMenu(on);
        // Success only when every entry is as asked; otherwise which file
        // manager's entry is not, and why.
        if (report.AllDone())
            MessageBox::Show(this, kSaved, kSavedCaption, MessageBox::Information, MessageBox::Ok);
        else
            MessageBox::Show(this, ShellMenuFailureText(report), kSavedCaption, MessageBox::Warning, MessageBox::Ok);
    }
    done(QDialog::Accepted);
}

void COptionDlg::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused picture button takes Enter itself; elsewhere Enter saves
        // as 保存 does, so a number typed and confirmed is never dropped.
        OnSave();
        return;
    }
    CBitmapDialog::keyPressEvent(event);
}

bool COptionDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Typed characters other than digits never reach the edit; editing keys,
    // shortcuts and pasting do.
    if (watched == m_editPassCount && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool printable =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
        if (!shortcut && printable && !std::all_of(text.begin(), text.end(), IsAsciiDigit))
            return true;
    }
    return CBitmapDialog::eventFilter(watched, event);
}

void RunOptionsDialog(QWidget* owner, AshgrindSettings& settings)
{
    COptionDlg dialog(settings, owner);
    dialog.SetPassCount(settings.PassCount);
    dialog.DoModal();
    // However the dialog closed, the keyboard goes back to its owner: left to
    // itself the window manager may give the focus to no window at all.
    if (owner && owner->isVisible()) {
        owner->raise();
        owner->activateWindow();
    }
}
