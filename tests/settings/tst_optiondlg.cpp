/*
 * Drives the options dialog as a user would and checks what it stores, which message boxes it
 * shows and how it looks. Each test gets a fresh temporary home: init points the XDG variables
 * into it, so entries are written and looked for only there, and swaps the settings' shell-menu
 * hook for one that just records the states it is given. Tests that need real entries put back the
 * default hook, which cleanup also restores. Message boxes are answered at once by the answerer
 * set in initTestCase. A test reads what a box said from LastShown and compares its count before
 * and after.
 */
#include "platform/gui/DialogUnits.h"
#include "platform/gui/MessageBox.h"
#include "settings/AshgrindSettings.h"
#include "settings/ShellMenu.h"
#include "settings/gui/COptionDlg.h"
#include "skin/SkinFonts.h"

#include "common/AsOtherUser.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exact texts the dialog shows: saved, not a number and out of range. The rows below compare
// them character for character.
const QString kSaved = QStringLiteral("保存设置成功!");
const QString kNotANumber = QStringLiteral("请输入一个正整数。");
const QString kOutOfRange = QStringLiteral("请输入一个在 0 和 16 之间的整数。");

// The hook was not called.
constexpr int kNoCall = -1;

} // namespace

// Each slot runs between init and cleanup. Slots ending in _data only fill the rows of the slot
// with the same name.
class TestOptionDlg : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every test. Fonts are substituted so the template's layout and text render
    // alike on every run.
    void initTestCase();
    void init();
    void cleanup();
    void save_data();
    void save();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void enterSavesAsSaveDoes();
    void numberIsSelectedWhenOpened();
    void saveReportsEachEntryThatFailed_data();
    void saveReportsEachEntryThatFailed();
    void typedNonDigitsAreDropped();
    void pastedTextReachesTheEdit();
    void upDownStepsTheNumberInTheEdit();
    void setPassCountRefusesAbove16();
    void runOptionsDialogIsModalOverItsOwner();
    void savingSwitchesTheRealEntries();
    void boxShowsWhetherTheEntryCanBeChanged_data();
    void boxShowsWhetherTheEntryCanBeChanged();
    void entriesOfAMovedProgramShowUnticked();
    void layoutFollowsTheTemplate_data();
    void layoutFollowsTheTemplate();
    void borderIsOnePixel();

private:
    // A shown dialog preloaded with count, as the settings command opens it.
    std::unique_ptr<COptionDlg> Open(unsigned count = 7);
    static QLineEdit* Edit(const COptionDlg& dlg)
    {
        return qobject_cast<QLineEdit*>(dlg.Control(COptionDlg::IDC_PASS_COUNT));
    }
    static QCheckBox* Box(const COptionDlg& dlg)
    {
        return qobject_cast<QCheckBox*>(dlg.Control(COptionDlg::IDC_SHELL_MENU));
    }
    static QAbstractButton* Button(const COptionDlg& dlg, int id)
    {
        return qobject_cast<QAbstractButton*>(dlg.Control(id));
    }

    std::unique_ptr<QTemporaryDir> m_home;
    AshgrindSettings m_settings;
    std::function<ShellMenuReport(bool)> m_defaultHook;
    QList<bool> m_hookCalls;
};

void TestOptionDlg::initTestCase()
{
    SkinFonts::InsertSubstitutions();
    // Keeps the hook that a freshly built settings object carries, so tests can switch to real
    // entry writing and cleanup can restore it.
    m_defaultHook = AshgrindSettings().setShellMenu;
    QVERIFY(m_defaultHook);
    // Every box is answered at once; LastShown tells what it said.
    MessageBoxes::SetAnswerer([](const MessageBoxes::Shown&) { return MessageBoxes::Answer::Ok; });
}

// The XDG variables make the data, config and system config folders lie inside the temporary
// folder. Every entry written or looked for during the test is therefore thrown away with it.
void TestOptionDlg::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home->path() + QStringLiteral("/system")));
    m_settings = AshgrindSettings();
    m_hookCalls.clear();
    // The recording hook writes nothing and reports the requested state as reached. m_hookCalls
    // lists, in order, each state the dialog asked for.
    m_settings.setShellMenu = [this](bool on) {
        m_hookCalls.append(on);
        ShellMenuReport done;
        done.on = on;
        return done;
    };
}

// The temporary home is deleted here, together with any entries a test wrote into it.
void TestOptionDlg::cleanup()
{
    m_settings.setShellMenu = m_defaultHook;
    m_home.reset();
}

// Returns null when the window never becomes active, so each caller checks it with QVERIFY before
// touching the dialog's controls.
std::unique_ptr<COptionDlg> TestOptionDlg::Open(unsigned count)
{
    auto dlg = std::make_unique<COptionDlg>(m_settings);
    dlg->SetPassCount(count);
    dlg->show();
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        return nullptr;
    return dlg;
}

// Each row opens the dialog on preload, types text, clicks the box boxClicks times and presses
// save. It then checks the stored count, the hook calls, the message box and whether the dialog
// closed. hook is 0 or 1 for the state passed (false or true), or kNoCall.
void TestOptionDlg::save_data()
{
    QTest::addColumn<uint>("preload");    // the count in force when the dialog opens
    QTest::addColumn<bool>("registered"); // the entries exist for this executable when the dialog opens
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxClicks");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("passCount");  // the settings' PassCount afterwards
    QTest::addColumn<QString>("message"); // empty: no box
    QTest::addColumn<int>("hook");        // the state handed to SetShellMenu, or kNoCall

    // An unchanged count with an untouched box saves silently: no box, no hook call.
    QTest::newRow("7 unchanged") << 7u << false << "7" << 0 << true << 7u << "" << kNoCall;
    QTest::newRow("7 unchanged, registered") << 7u << true << "7" << 0 << true << 7u << "" << kNoCall;
    QTest::newRow("5") << 7u << false << "5" << 0 << true << 5u << kSaved << 0;
    QTest::newRow("5, registered") << 7u << true << "5" << 0 << true << 5u << kSaved << 1;
    // The saved count is compared with 7, not with the count in force before.
    QTest::newRow("5 preloaded, unchanged") << 5u << false << "5" << 0 << true << 5u << kSaved << 0;
    QTest::newRow("5 preloaded, back to 7") << 5u << true << "7" << 0 << true << 7u << "" << kNoCall;
    QTest::newRow("0") << 7u << false << "0" << 0 << true << 0u << kSaved << 0;
    QTest::newRow("16") << 7u << false << "16" << 0 << true << 16u << kSaved << 0;
    QTest::newRow("17") << 7u << false << "17" << 0 << false << 7u << kOutOfRange << kNoCall;
    QTest::newRow("pasted -1") << 7u << false << "-1" << 0 << false << 7u << kOutOfRange << kNoCall;
    // 4294967301 is 2^32 + 5. It must be refused as out of range, not wrapped round to 5.
    QTest::newRow("too big for 32 bits") << 7u << false << "4294967301" << 0 << false << 7u << kOutOfRange << kNoCall;
    QTest::newRow("empty") << 7u << false << "" << 0 << false << 7u << kNotANumber << kNoCall;
    QTest::newRow("letters") << 7u << false << "abc" << 0 << false << 7u << kNotANumber << kNoCall;
    QTest::newRow("sign only") << 7u << false << "-" << 0 << false << 7u << kNotANumber << kNoCall;
    // Digits are read up to the first non-digit, so "5abc" saves 5. Leading blanks are skipped, as
    // the next row shows.
    QTest::newRow("5abc") << 7u << false << "5abc" << 0 << true << 5u << kSaved << 0;
    QTest::newRow("leading blanks") << 7u << false << " \t12" << 0 << true << 12u << kSaved << 0;
    // With 62 blanks the digit is still read. With 63 blanks it is past the part of the text that
    // counts, so the text reads as no number at all.
    QTest::newRow("digit at 63rd unit") << 7u << false << QString(62, u' ') + "3" << 0 << true << 3u << kSaved << 0;
    QTest::newRow("digit at 64th unit") << 7u << false << QString(63, u' ') + "3" << 0 << false << 7u << kNotANumber
                                        << kNoCall;
    QTest::newRow("box clicked once, 7") << 7u << false << "7" << 1 << true << 7u << kSaved << 1;
    // Two clicks leave the box as it opened. Still, a click counts as a change: the save shows the
    // success box and calls the hook with the unticked state.
    QTest::newRow("box clicked twice, 7") << 7u << false << "7" << 2 << true << 7u << kSaved << 0;
    QTest::newRow("box clicked once, registered, 7") << 7u << true << "7" << 1 << true << 7u << kSaved << 0;
    // A refused count stores nothing and calls no hook, even though the box was changed.
    QTest::newRow("box clicked, then 17") << 7u << false << "17" << 1 << false << 7u << kOutOfRange << kNoCall;
}

void TestOptionDlg::save()
{
    QFETCH(uint, preload);
    QFETCH(bool, registered);
    QFETCH(QString, text);
    QFETCH(int, boxClicks);
    QFETCH(bool, accepted);
    QFETCH(uint, passCount);
    QFETCH(QString, message);
    QFETCH(int, hook);

    // Real entries for this test executable are written before opening, so the dialog finds them
    // and opens with the box ticked. The call is expected to return 1.
    if (registered)
        QCOMPARE(SetShellMenuEntries(QCoreApplication::applicationFilePath(), true), 1);
    // As the settings command opens it: with the count in force.
    m_settings.PassCount = preload;
    auto dlg = Open(m_settings.PassCount);
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    QCheckBox* box = Box(*dlg);
    QVERIFY(edit && box);
    QCOMPARE(edit->text(), QString::number(preload));
    QCOMPARE(box->isChecked(), registered);

    edit->setText(text);
    for (int i = 0; i < boxClicks; ++i)
        QTest::mouseClick(box, Qt::LeftButton);
    // The box flips once per click: registered and an odd number of clicks gives unticked, and so
    // on.
    QCOMPARE(box->isChecked(), registered != (boxClicks % 2 == 1));
    // Since every box is answered at once, the only sign that one appeared is LastShown's count
    // going up by one after the save.
    const int boxesBefore = MessageBoxes::LastShown().count;
    QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);

    QCOMPARE(m_settings.PassCount, quint32(passCount));
    QCOMPARE(m_hookCalls, hook == kNoCall ? QList<bool>() : QList<bool>{hook == 1});
    if (message.isEmpty()) {
        QCOMPARE(MessageBoxes::LastShown().count, boxesBefore);
    } else {
        QCOMPARE(MessageBoxes::LastShown().count, boxesBefore + 1);
        QCOMPARE(MessageBoxes::LastShown().text, message);
        const bool saved = message == kSaved;
        // Success and refusal differ in caption and icon; both offer only an OK button.
        QCOMPARE(MessageBoxes::LastShown().caption, saved ? QStringLiteral("操作提示") : QStringLiteral("文件粉碎器"));
        QCOMPARE(MessageBoxes::LastShown().icon, saved ? MessageBoxes::Information : MessageBoxes::Warning);
        QCOMPARE(MessageBoxes::LastShown().buttons, MessageBoxes::Ok);
    }
    if (accepted) {
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    } else {
        // On refusal the dialog stays open, with focus back in the edit and the whole rejected
        // text selected, so typing replaces it.
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->focusWidget(), edit);
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->selectedText(), text);
    }
}

// The three ways to leave the dialog without saving: the cancel button, the close picture and
// Escape.
void TestOptionDlg::cancelStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取   消") << "cancel";
    QTest::newRow("close picture") << "close";
    QTest::newRow("Escape") << "escape";
}

// Edits both the count and the box first, so that any leak of either into the settings or the hook
// would show.
void TestOptionDlg::cancelStoresNothing()
{
    QFETCH(QString, how);
    auto dlg = Open();
    QVERIFY(dlg);
    Edit(*dlg)->setText(QStringLiteral("5"));
    QTest::mouseClick(Box(*dlg), Qt::LeftButton);
    const int boxesBefore = MessageBoxes::LastShown().count;

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(Button(*dlg, COptionDlg::IDCANCEL), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(Button(*dlg, COptionDlg::IDC_OPT_CLOSE), Qt::LeftButton);
    else
        QTest::keyClick(Edit(*dlg), Qt::Key_Escape);

    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    // The settings were built fresh in init, so kDefaultPassCount is still what they hold after a
    // rejection.
    QCOMPARE(m_settings.PassCount, kDefaultPassCount);
    QVERIFY(m_hookCalls.isEmpty());
    QCOMPARE(MessageBoxes::LastShown().count, boxesBefore);
}

// The main keyboard's Return is tried with a refused value, then the keypad's Enter with an
// accepted one. Both keys must act as the save button.
void TestOptionDlg::enterSavesAsSaveDoes()
{
    // Enter in the edit is 保存: the text is checked, then stored.
    auto dlg = Open();
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    edit->setText(QStringLiteral("17"));
    int boxesBefore = MessageBoxes::LastShown().count;
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QCOMPARE(MessageBoxes::LastShown().count, boxesBefore + 1);
    QCOMPARE(MessageBoxes::LastShown().text, kOutOfRange);
    QCOMPARE(m_settings.PassCount, kDefaultPassCount);

    edit->setText(QStringLiteral("5"));
    boxesBefore = MessageBoxes::LastShown().count;
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(m_settings.PassCount, 5u);
    // The box was never touched and nothing is registered, so the single hook call passes false.
    QCOMPARE(m_hookCalls, QList<bool>{false});
    QCOMPARE(MessageBoxes::LastShown().count, boxesBefore + 1);
    QCOMPARE(MessageBoxes::LastShown().text, kSaved);
}

void TestOptionDlg::numberIsSelectedWhenOpened()
{
    // Typing replaces the count instead of adding to it.
    auto dlg = Open(7);
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    QCOMPARE(dlg->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QStringLiteral("7"));
    QTest::keyClicks(edit, QStringLiteral("5"));
    QCOMPARE(edit->text(), QStringLiteral("5"));
}

// Letters, signs and blanks are dropped as they are typed; only the digits of "1a- 2+3" remain,
// giving "123".
void TestOptionDlg::typedNonDigitsAreDropped()
{
    auto dlg = Open();
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1a- 2+3"));
    // A character QTest cannot type, sent as the key event a keyboard gives.
    QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("五"));
    // A key event whose text is a wide digit-like character is sent straight to the edit; the
    // expected text shows it is dropped too.
    QApplication::sendEvent(edit, &wide);
    QCOMPARE(edit->text(), QStringLiteral("123"));
    // Backspace still works after the dropped keys and removes the last digit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12"));
}

// Unlike typed keys, a paste puts "5abc" into the edit as it is. The save then reads only its
// leading 5.
void TestOptionDlg::pastedTextReachesTheEdit()
{
    auto dlg = Open();
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    QApplication::clipboard()->setText(QStringLiteral("5abc"));
    edit->setFocus();
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), QStringLiteral("5abc"));

    QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);
    QCOMPARE(m_settings.PassCount, 5u);
}

// Opens on 9 and checks that the spin box sits inside the edit and steps the number shown in it.
void TestOptionDlg::upDownStepsTheNumberInTheEdit()
{
    auto dlg = Open(9);
    QVERIFY(dlg);
    QLineEdit* edit = Edit(*dlg);
    auto* spin = qobject_cast<QAbstractSpinBox*>(dlg->Control(COptionDlg::IDC_PASS_SPIN));
    QVERIFY(spin);
    // Inside the edit, at its right end.
    QVERIFY(edit->geometry().contains(spin->geometry()));

    // A real click on the up arrow.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.frame = false;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
    // One click on the up arrow steps 9 to 10.
    QCOMPARE(edit->text(), QStringLiteral("10"));

    spin->stepDown();
    spin->stepDown();
    QCOMPARE(edit->text(), QStringLiteral("8"));
    // The number is written even past 16; the save checks it like typed text.
    edit->setText(QStringLiteral("100"));
    // From 100 a step up leaves the text unchanged, and from 0 a step down leaves it at 0.
    spin->stepUp();
    QCOMPARE(edit->text(), QStringLiteral("100"));
    edit->setText(QStringLiteral("0"));
    spin->stepDown();
    QCOMPARE(edit->text(), QStringLiteral("0"));
}

// The dialog is never shown here; SetPassCount and PassCountShown are used directly. It starts at
// 7, and a refused value keeps the last accepted count, 16.
void TestOptionDlg::setPassCountRefusesAbove16()
{
    COptionDlg dlg(m_settings);
    QCOMPARE(dlg.PassCountShown(), 7u);
    QVERIFY(dlg.SetPassCount(0));
    QCOMPARE(dlg.PassCountShown(), 0u);
    QVERIFY(dlg.SetPassCount(16));
    QVERIFY(!dlg.SetPassCount(17));
    QVERIFY(!dlg.SetPassCount(0xFFFFFFFFu));
    QCOMPARE(dlg.PassCountShown(), 16u);
}

// RunOptionsDialog does not return until the dialog closes. A zero-delay timer therefore runs the
// checks inside the dialog's own event loop, and ends that loop by saving.
void TestOptionDlg::runOptionsDialogIsModalOverItsOwner()
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    m_settings.PassCount = 5;

    // Starts as a failure, so the test fails if the timer never ran before RunOptionsDialog
    // returned.
    QString problem = QStringLiteral("the dialog never ran");
    QTimer::singleShot(0, this, [&] {
        auto* dlg = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
        if (!dlg) {
            problem = QStringLiteral("no modal options dialog");
            // Any other modal widget is closed, so that RunOptionsDialog can return and the test
            // can report the problem.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        problem.clear();
        if (dlg->parentWidget() != &owner)
            problem += QStringLiteral(" not owned by the main dialog;");
        if (dlg->windowModality() != Qt::WindowModal)
            problem += QStringLiteral(" not window modal;");
        if (!dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            problem += QStringLiteral(" not on top;");
        if (Edit(*dlg)->text() != QLatin1String("5"))
            problem += QStringLiteral(" edit shows ") + Edit(*dlg)->text();
        // Centred over the owner: half its size less half the dialog's.
        const QPoint centred = owner.geometry().topLeft() + QPoint(200 - 149, 150 - 97);
        if (dlg->geometry().topLeft() != centred)
            problem += QStringLiteral(" at %1,%2 instead of %3,%4;")
                           .arg(dlg->x())
                           .arg(dlg->y())
                           .arg(centred.x())
                           .arg(centred.y());
        Edit(*dlg)->setText(QStringLiteral("9"));
        Button(*dlg, COptionDlg::IDC_SAVE)->click();
    });
    // The settings hold 5, and the check on the edit shows the dialog opens on the count in force.
    RunOptionsDialog(&owner, m_settings);

    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_settings.PassCount, 9u);
    QCOMPARE(m_hookCalls, QList<bool>{false});
    QCOMPARE(MessageBoxes::LastShown().text, kSaved);
    // After the save no modal widget may be left open.
    QVERIFY(!QApplication::activeModalWidget());
}

// With the real hook, ticking and saving writes entries for this executable. Unticking and saving
// removes every entry and leaves each entry folder, icons included, empty.
void TestOptionDlg::savingSwitchesTheRealEntries()
{
    // The default hook writes this executable's entries.
    m_settings.setShellMenu = m_defaultHook;
    QVERIFY(!IsShellMenuRegistered());

    auto dlg = Open();
    QVERIFY(dlg);
    QTest::mouseClick(Box(*dlg), Qt::LeftButton);
    QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QVERIFY(IsShellMenuRegistered());
    const QString data = m_home->path() + QStringLiteral("/data");
    // The Nemo action file is checked as one sample of the entries written.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/nemo/actions/ashgrind-shred.nemo_action")));

    dlg = Open();
    QVERIFY(dlg);
    QVERIFY(Box(*dlg)->isChecked());
    QTest::mouseClick(Box(*dlg), Qt::LeftButton);
    QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);
    QVERIFY(!IsShellMenuRegistered());
    for (const char* folder : {"/kio/servicemenus", "/kservices5/ServiceMenus", "/nemo/actions", "/nautilus/scripts",
                               "/file-manager/actions", "/icons"})
        QVERIFY2(QDir(data + QLatin1String(folder)).isEmpty(), folder);
}

void TestOptionDlg::entriesOfAMovedProgramShowUnticked()
{
    // Entries left by the program at its former place start nothing now: the
    // box shows unticked, so that ticking it and saving writes them anew.
    m_settings.setShellMenu = m_defaultHook;
    // Writes entries for a program at another path. The check that follows expects the dialog not
    // to count them as this executable's.
    QCOMPARE(SetShellMenuEntries(QStringLiteral("/opt/old place/ashgrind"), true), 1);
    auto dlg = Open();
    QVERIFY(dlg);
    QVERIFY(!Box(*dlg)->isChecked());
    QTest::mouseClick(Box(*dlg), Qt::LeftButton);
    QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QVERIFY(IsShellMenuRegistered());
    // Saving ticked writes entries for this executable and leaves none registered for the old
    // path.
    QVERIFY(!IsShellMenuRegistered(QStringLiteral("/opt/old place/ashgrind")));

    dlg = Open();
    QVERIFY(dlg);
    QVERIFY(Box(*dlg)->isChecked());
}

// The modes given to Dolphin's entry file. Only 0755 lets its owner both read and write it.
void TestOptionDlg::boxShowsWhetherTheEntryCanBeChanged_data()
{
    QTest::addColumn<int>("mode"); // of Dolphin's entry, owned by the user
    QTest::addColumn<bool>("ticked");
    QTest::newRow("read and write") << 0755 << true;
    QTest::newRow("read only") << 0555 << false;
    QTest::newRow("no access") << 0 << false;
}

// The box shows the entries as registered only when they can be opened for
// reading and writing. Root opens anything, so the dialog runs as another user.
void TestOptionDlg::boxShowsWhetherTheEntryCanBeChanged()
{
    QFETCH(int, mode);
    QFETCH(bool, ticked);
    // The test is skipped without root, since only root can hand the home to another user and act
    // as that user.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QCOMPARE(SetShellMenuEntries(QCoreApplication::applicationFilePath(), true), 1);
    QVERIFY(GiveToOtherUser(QFile::encodeName(m_home->path()).constData()));
    const QString entry = m_home->path() + QStringLiteral("/data/kio/servicemenus/ashgrind-shred.desktop");
    QVERIFY(::chmod(QFile::encodeName(entry).constData(), mode_t(mode)) == 0);

    // The result is passed back as a number: 1 for ticked, 0 for unticked, and 2 when the dialog
    // or its box could not be opened, so that a failure never matches an expected state.
    const int shown = RunAsOtherUser([this] {
        const auto dlg = Open();
        if (!dlg || !Box(*dlg))
            return 2;
        return Box(*dlg)->isChecked() ? 1 : 0;
    });
    QCOMPARE(shown, ticked ? 1 : 0);
}

// Paths in these rows use <data> and <config>. The test replaces them with the real folders of the
// temporary home before comparing texts or taking snapshots.
void TestOptionDlg::saveReportsEachEntryThatFailed_data()
{
    // What stands in the way of an entry, set up in the throwaway home
    // (<data>, <config>), and the warning 保存 shows instead of the success.
    // Permission cases run as another user: root passes every check.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<bool>("registered"); // the entries are there: saving unticked removes them
    // watched is empty when no single file is to be compared.
    QTest::addColumn<QString>("watched"); // left exactly as it was
    QTest::addColumn<QString>("expected");

    // Added and removed are the two headings. Which one appears depends on whether the save tried
    // to write entries or to remove them.
    const QString added = QStringLiteral("擦写覆盖次数已保存,但以下文件管理器的右键菜单项未能添加:\n\n");
    const QString removed = QStringLiteral("擦写覆盖次数已保存,但以下文件管理器的右键菜单项未能删除:\n\n");
    const QString uca = QStringLiteral("<config>/Thunar/uca.xml");
    QTest::newRow("uca.xml a symbolic link")
        << "uca link" << false << false << uca
        << added + QStringLiteral("Thunar:“%1”是符号链接,程序不经链接写入,未作改动。").arg(uca);
    QTest::newRow("uca.xml of 18 MB") << "uca large" << false << false << uca
                                      << added + QStringLiteral("Thunar:“%1”超过 16 MB,未作改动。").arg(uca);
    const QString malformed =
        added + QStringLiteral("Thunar:“%1”不是 Thunar 能读取的动作文件(XML 有误或不是 UTF-8),未作改动。").arg(uca);
    QTest::newRow("uca.xml malformed") << "uca malformed" << false << false << uca << malformed;
    QTest::newRow("uca.xml not UTF-8") << "uca latin1" << false << false << uca << malformed;
    QTest::newRow("uca.xml a FIFO") << "uca fifo" << false << false << uca
                                    << added + QStringLiteral("Thunar:“%1”不是普通文件,未作改动。").arg(uca);
    QTest::newRow("uca.xml a folder") << "uca folder" << false << false << uca
                                      << added +
                                             QStringLiteral("Thunar:“%1”是文件夹,不是菜单项文件,未作改动。").arg(uca);
    QTest::newRow("uca.xml read-only") << "uca readonly" << true << false << uca
                                       << added + QStringLiteral("Thunar:没有权限修改“%1”。").arg(uca);
    QTest::newRow("Thunar folder read-only") << "thunar readonly" << true << false << QString()
                                             << added + QStringLiteral("Thunar:没有权限修改“<config>/Thunar”。");
    // A read-only data folder makes every entry under it fail. The dialog lists one line per file
    // manager, plus one for the menu icons, separated by blank lines.
    QStringList lines;
    for (const char* line :
         {"Dolphin:没有权限修改“<data>/kio”。", "Dolphin:没有权限修改“<data>/kservices5”。",
          "Nemo:没有权限修改“<data>/nemo”。", "Nautilus:没有权限修改“<data>/nautilus”。",
          "Caja、PCManFM-Qt:没有权限修改“<data>/file-manager”。", "菜单项图标:没有权限修改“<data>/icons”。"})
        lines.append(QString::fromUtf8(line));
    QTest::newRow("data folder read-only")
        << "data readonly" << true << false << QString() << added + lines.join(QStringLiteral("\n\n"));
    QTest::newRow("nemo/actions a symbolic link")
        << "nemo link" << false << false << QString()
        << added + QStringLiteral("Nemo:“<data>/nemo/actions”是符号链接,程序不经链接写入,未作改动。");
    QTest::newRow("removing, nemo/actions read-only")
        << "nemo readonly" << true << true << QStringLiteral("<data>/nemo/actions/ashgrind-shred.nemo_action")
        << removed + QStringLiteral("Nemo:没有权限修改“<data>/nemo/actions/ashgrind-shred.nemo_action”。");
}

// Builds the obstacle named by setup, saves with the box flipped and count 9, and expects the
// count saved, the dialog closed and the given warning shown. The watched path must be left
// unchanged.
void TestOptionDlg::saveReportsEachEntryThatFailed()
{
    QFETCH(QString, setup);
    QFETCH(bool, otherUser);
    QFETCH(bool, registered);
    QFETCH(QString, watched);
    QFETCH(QString, expected);
    if (otherUser && ::geteuid() != 0)
        QSKIP("needs root to act as another user");

    m_settings.setShellMenu = m_defaultHook;
    const QString data = m_home->path() + QStringLiteral("/data");
    const QString config = m_home->path() + QStringLiteral("/config");
    // Takes its argument by value, so replacing the placeholders works on a copy and returns it.
    const auto place = [&](QString path) {
        return path.replace(QLatin1String("<data>"), data).replace(QLatin1String("<config>"), config);
    };
    expected = place(expected);
    watched = place(watched);
    const QString uca = config + QStringLiteral("/Thunar/uca.xml");
    const QByteArray userUca = "<actions>\n<action><name>mine</name></action>\n</actions>\n";
    // Creates the parent folders first. It returns true only when the file opened and every byte
    // was written.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (registered)
        QCOMPARE(SetShellMenuEntries(QCoreApplication::applicationFilePath(), true), 1);
    // Both folders exist before the obstacle is set up, so each case changes only the one thing it
    // names.
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(config + QStringLiteral("/Thunar")));

    if (setup == QLatin1String("uca link")) {
        QVERIFY(write(m_home->path() + QStringLiteral("/dotfiles/uca.xml"), userUca));
        QVERIFY(QFile::link(m_home->path() + QStringLiteral("/dotfiles/uca.xml"), uca));
    } else if (setup == QLatin1String("uca large")) {
        // 18 << 20 bytes of blanks after a valid document put the file past the 16 MB limit the
        // warning names.
        QVERIFY(write(uca, userUca + QByteArray(18 << 20, ' ')));
    } else if (setup == QLatin1String("uca malformed")) {
        // The closing </actions> tag is missing, so the document is not well formed.
        QVERIFY(write(uca, "<actions><action><name>mine</name></action>\n"));
    } else if (setup == QLatin1String("uca latin1")) {
        // The name holds a single byte that is not valid UTF-8.
        QVERIFY(write(uca, "<actions>\n<action><name>caf\xe9</name></action>\n</actions>\n"));
    } else if (setup == QLatin1String("uca fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(uca).constData(), 0600), 0);
    } else if (setup == QLatin1String("uca folder")) {
        QVERIFY(QDir().mkpath(uca));
    } else if (setup == QLatin1String("uca readonly")) {
        QVERIFY(write(uca, userUca));
    } else if (setup == QLatin1String("nemo link")) {
        QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/elsewhere")));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/nemo")));
        QVERIFY(QFile::link(m_home->path() + QStringLiteral("/elsewhere"), data + QStringLiteral("/nemo/actions")));
    }
    if (otherUser) {
        QVERIFY(GiveToOtherUser(QFile::encodeName(m_home->path()).constData()));
        // Permissions are taken away only after the home is given to the other user. Otherwise the
        // chosen path would not bind its new owner. Any setup not named falls through to
        // nemo/actions.
        const QString readOnly = setup == QLatin1String("uca readonly")      ? uca
                                 : setup == QLatin1String("thunar readonly") ? config + QStringLiteral("/Thunar")
                                 : setup == QLatin1String("data readonly")   ? data
                                                                             : data + QStringLiteral("/nemo/actions");
        // Folders become 0555 and files 0444: still readable and, for folders, still enterable,
        // but not writable.
        QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), QFileInfo(readOnly).isDir() ? 0555 : 0444) == 0);
    }
    // lstat looks at a link itself rather than its target. The snapshot combines mode, inode and,
    // for a regular file, its content. Replacing the file, changing its type or mode, or writing
    // into it therefore all change the snapshot. A missing path or no watched path gives an empty
    // snapshot.
    const auto snapshot = [&] {
        struct stat st
        {
        };
        if (watched.isEmpty() || ::lstat(QFile::encodeName(watched).constData(), &st) != 0)
            return QByteArray();
        QFile file(watched);
        const QByteArray bytes = S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return QByteArray::number(st.st_mode) + ':' + QByteArray::number(st.st_ino) + ':' + bytes;
    };
    const QByteArray before = snapshot();

    // Returns 0 on success and a distinct number for each failure, so the result can be passed
    // back from the other user's process and compared here.
    const auto save = [&] {
        const auto dlg = Open();
        // The box must open in the state the row set up. Clicking it then asks for removal of
        // registered entries, or for entries to be added otherwise.
        if (!dlg || Box(*dlg)->isChecked() != registered)
            return 2;
        QTest::mouseClick(Box(*dlg), Qt::LeftButton);
        Edit(*dlg)->setText(QStringLiteral("9"));
        QTest::mouseClick(Button(*dlg, COptionDlg::IDC_SAVE), Qt::LeftButton);
        const MessageBoxes::Shown& shown = MessageBoxes::LastShown();
        // A partial failure still stores the count and closes the dialog; only the message
        // differs.
        if (dlg->isVisible() || m_settings.PassCount != 9u)
            return 3;
        if (shown.text != expected) {
            qWarning("shown: %s", qPrintable(shown.text));
            return 4;
        }
        // A partial failure keeps the success caption but shows a warning icon.
        return shown.caption == QStringLiteral("操作提示") && shown.icon == MessageBoxes::Warning ? 0 : 5;
    };
    QCOMPARE(otherUser ? RunAsOtherUser(save) : save(), 0);
    QCOMPARE(snapshot(), before);
}

// Each row gives a control's rectangle from the dialog template and its caption. Row -1 stands for
// the edit and its spin box taken together.
void TestOptionDlg::layoutFollowsTheTemplate_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("rect"); // pixels in the client area, inside the 1 px frame
    QTest::addColumn<QString>("caption");

    const QRect edit = DluRect(86, 47, 72, 13);
    QTest::newRow("edit and up-down together") << -1 << edit << "";
    QTest::newRow("保   存") << int(COptionDlg::IDC_SAVE) << DluRect(35, 100, 53, 17) << "保   存";
    QTest::newRow("取   消") << int(COptionDlg::IDCANCEL) << DluRect(107, 100, 53, 17) << "取   消";
    QTest::newRow("close picture") << int(COptionDlg::IDC_OPT_CLOSE) << DluRect(178, 0, 18, 11) << "";
    QTest::newRow("check box") << int(COptionDlg::IDC_SHELL_MENU) << DluRect(31, 76, 83, 10) << "右键菜单关联";
}

void TestOptionDlg::layoutFollowsTheTemplate()
{
    QFETCH(int, id);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);

    COptionDlg dlg(m_settings);
    // The content is 296 by 192 pixels, and the 1-pixel frame adds 2 to each size. Every control
    // therefore sits one pixel right of and below its template position, hence the translation by
    // (1, 1).
    QCOMPARE(dlg.size(), QSize(296 + 2, 192 + 2));
    const QRect expected = rect.translated(1, 1);
    if (id == -1) {
        const QRect edit = dlg.Control(COptionDlg::IDC_PASS_COUNT)->geometry();
        const QRect spin = dlg.Control(COptionDlg::IDC_PASS_SPIN)->geometry();
        // The spin box adds nothing outside the edit: their union equals the template rectangle,
        // and the edit contains the spin box.
        QCOMPARE(edit.united(spin), expected);
        QVERIFY(edit.contains(spin));
        return;
    }
    QCOMPARE(dlg.Control(id)->geometry(), expected);
    QCOMPARE(Button(dlg, id)->text(), caption);
}

// The dialog's thin border is the only frame: inside it the picture starts.
void TestOptionDlg::borderIsOnePixel()
{
    auto dlg = Open();
    QVERIFY(dlg);
    // Both images are converted to the same format so their pixels compare as plain RGB values.
    const QImage seen = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(QStringLiteral(":/res/170.gif")).convertToFormat(QImage::Format_RGB32);
    const QRgb border = seen.pixel(0, 0);
    for (int x = 0; x < seen.width(); ++x) {
        QCOMPARE(seen.pixel(x, 0), border);
        QCOMPARE(seen.pixel(x, seen.height() - 1), border);
    }
    for (int y = 0; y < seen.height(); ++y) {
        QCOMPARE(seen.pixel(0, y), border);
        QCOMPARE(seen.pixel(seen.width() - 1, y), border);
    }
    // The picture's own edge rows and columns, away from the title buttons.
    for (int y = 40; y < 180; y += 10) {
        QCOMPARE(seen.pixel(1, y), picture.pixel(0, y));
        QVERIFY(picture.pixel(0, y) != border);
        QCOMPARE(seen.pixel(seen.width() - 2, y), picture.pixel(295, y));
        QVERIFY(picture.pixel(295, y) != border);
    }
    for (int x = 10; x < 250; x += 10) {
        QCOMPARE(seen.pixel(x, 1), picture.pixel(x - 1, 0));
        QVERIFY(picture.pixel(x - 1, 0) != border);
        QVERIFY(picture.pixel(x - 1, 191) != border);
    }
}

// Creates the QApplication the widget tests need and runs every private slot in order.
QTEST_MAIN(TestOptionDlg)
#include "tst_optiondlg.moc"
