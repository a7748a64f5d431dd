// Both dialogs from the keyboard and through a screen reader: a visible focus
// frame on the picture buttons and the link, Enter and Space press them, a
// name for every control, labels tied to the controls they stand beside.
#include "res/ResourceIds.h"
#include "settings/gui/COptionDlg.h"
#include "skin/CButtonST.h"
#include "skin/CHyperLink.h"
#include "skin/SkinFonts.h"
#include "skin/SkinPalette.h"
#include "ui/CAshgrindDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One of the two dialogs, shown and active.
std::unique_ptr<CBitmapDialog> Open(const QString& dialog, AshgrindSettings& settings)
{
    // Any name other than "main" builds the options dialog.
    std::unique_ptr<CBitmapDialog> dlg;
    if (dialog == QLatin1String("main"))
        dlg = std::make_unique<CAshgrindDlg>(settings);
    else
        dlg = std::make_unique<COptionDlg>(settings);
    dlg->show();
    dlg->activateWindow();
    // The window must be active before any keyboard focus or key event reaches its controls;
    // callers treat the null result as a failed check.
    if (!QTest::qWaitForWindowActive(dlg.get()))
        return nullptr;
    return dlg;
}

QImage Grab(QWidget& control)
{
    // Both grabs go to one pixel format, so Compare sees only real colour changes and not
    // differences in storage.
    return control.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ, and how many of those are not the marker's colour.
struct Change
{
    int changed = 0;
    int notMarker = 0;
};

// Expects two images of the same size, as two grabs of one control are, and walks the first one's
// area.
Change Compare(const QImage& before, const QImage& after)
{
    Change c;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++c.changed;
                // RGB_MASK drops the alpha byte, so a marker pixel counts as marker colour
                // whatever its alpha; only changed pixels are tested.
                c.notMarker += (after.pixel(x, y) & RGB_MASK) != (SkinPalette::kFocusMarker & RGB_MASK);
            }
    return c;
}

// Somewhere else to put the focus: the list, or the options dialog's edit.
QWidget* Elsewhere(CBitmapDialog& dlg)
{
    // The options dialog has no file list, and Control then yields null; the fallback depends on
    // that to pick the pass-count edit.
    QWidget* list = dlg.Control(IDC_FILE_LIST);
    return list ? list : dlg.Control(COptionDlg::IDC_PASS_COUNT);
}

} // namespace

// Data-driven keyboard and accessibility checks on both dialogs; each test row builds its own
// dialog and settings and drops them at the end.
class TestKeyboard : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's browser.
    void OpenUrl(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void focusFrameShows_data();
    void focusFrameShows();
    void enterAndSpacePress_data();
    void enterAndSpacePress();
    void linkOpensFromTheKeyboard_data();
    void linkOpensFromTheKeyboard();
    void tabReachesTheLink();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void nothingUnnamed_data();
    void nothingUnnamed();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();

private:
    // Lives for the whole test case, so the folders named in the environment stay on disk while
    // the dialogs run.
    QTemporaryDir m_home;
    // Every URL that reaches OpenUrl, in order; tests clear it before the key press they check.
    QList<QUrl> m_opened;
};

void TestKeyboard::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any dialog exists, so whatever the dialogs keep under these locations lands in
    // the temporary folder.
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    // Registers the compiled "resources" file, so the dialogs' ":/" pictures load in the test
    // binary.
    Q_INIT_RESOURCE(resources);
    SkinFonts::InsertSubstitutions();
    // The handler is found by slot name, so OpenUrl must stay a slot; each opening through
    // QDesktopServices for these schemes is recorded, and no browser starts.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
}

void TestKeyboard::cleanupTestCase()
{
    // Removed at the end so QDesktopServices keeps no handler pointing at this object once it is
    // destroyed.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestKeyboard::focusFrameShows_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("id");
    // Rows are tagged by caption, with the link tagged "link"; these are the picture buttons and
    // the link, the controls that draw the focus frame.
    const std::pair<const char*, int> main[] = {
        {"添加文件", IDC_ADD_FILES},     {"添加文件夹", IDC_ADD_FOLDER}, {"清空列表", IDC_CLEAR_LIST},
        {"擦写设置", IDC_WIPE_SETTINGS}, {"退出系统", IDC_EXIT},         {"开始粉碎", IDC_START_SHRED},
        {"全选", IDC_SELECT_ALL},        {"全不选", IDC_SELECT_NONE},    {"关闭", IDC_TITLE_CLOSE},
        {"最小化", IDC_TITLE_MINIMIZE},  {"link", IDC_FEEDBACK_LINK},
    };
    // The tag becomes "main " plus the caption, so each row is named after the button it checks.
    for (const auto& [name, id] : main)
        QTest::addRow("main %s", name) << QStringLiteral("main") << id;
    const std::pair<const char*, int> options[] = {
        {"保存", COptionDlg::IDC_SAVE}, {"取消", COptionDlg::IDCANCEL}, {"关闭", COptionDlg::IDC_OPT_CLOSE}};
    for (const auto& [name, id] : options)
        QTest::addRow("options %s", name) << QStringLiteral("options") << id;
}

// Focus from the keyboard changes the control's pixels, all to the marker's
// colour; focus from a click leaves them as they were until a key is used.
void TestKeyboard::focusFrameShows()
{
    QFETCH(QString, dialog);
    QFETCH(int, id);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    QWidget* control = dlg->Control(id);
    QVERIFY(control);

    // Focus moves away first, so the reference grab shows the control with no frame.
    Elsewhere(*dlg)->setFocus(Qt::TabFocusReason);
    const QImage unfocused = Grab(*control);

    // TabFocusReason counts as keyboard focus, which is what makes the frame appear.
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    const Change byTab = Compare(unfocused, Grab(*control));
    // At least 20 pixels must change, so a frame too faint to see fails; the message gives the
    // count found.
    QVERIFY2(byTab.changed >= 20, qPrintable(QStringLiteral("%1 pixels changed").arg(byTab.changed)));
    // Each changed pixel must be the marker colour; a frame that also recoloured the caption or
    // picture fails here.
    QCOMPARE(byTab.notMarker, 0);

    Elsewhere(*dlg)->setFocus(Qt::TabFocusReason);
    // When focus leaves, the control returns exactly to its unfocused picture.
    QCOMPARE(Compare(unfocused, Grab(*control)).changed, 0);
    control->setFocus(Qt::MouseFocusReason);
    // Focus from a click draws nothing.
    QCOMPARE(Compare(unfocused, Grab(*control)).changed, 0);
    // Shift does nothing by itself, yet counts as keyboard use: after it the same frame appears,
    // pixel for pixel as many as after Tab.
    QTest::keyClick(control, Qt::Key_Shift);
    QCOMPARE(Compare(unfocused, Grab(*control)).changed, byTab.changed);
}

void TestKeyboard::enterAndSpacePress_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("caption, Enter") << false << int(Qt::Key_Return) << 1;
    QTest::newRow("caption, keypad Enter") << false << int(Qt::Key_Enter) << 1;
    QTest::newRow("caption, Space") << false << int(Qt::Key_Space) << 1;
    QTest::newRow("picture, Enter") << true << int(Qt::Key_Return) << 1;
    QTest::newRow("picture, Space") << true << int(Qt::Key_Space) << 1;
    QTest::newRow("caption, a letter") << false << int(Qt::Key_A) << 0;
}

void TestKeyboard::enterAndSpacePress()
{
    QFETCH(bool, picture);
    QFETCH(int, key);
    QFETCH(int, clicks);
    QWidget window;
    // A plain caption button; picture rows give it the close bitmaps below, with the same colour
    // passed for the hot and the normal image.
    CButtonST button(QStringLiteral("全选"), &window);
    if (picture)
        button.SetBitmaps(IDB_CLOSE_HOT, QColor(255, 0, 255), IDB_CLOSE_NORMAL, QColor(255, 0, 255));
    // Nothing lays the button out, so without this it keeps a default size that has nothing to do
    // with its content.
    button.resize(button.sizeHint());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button.setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Qt reports the keypad's Enter as Key_Enter with KeypadModifier, so the test sends both, as a
    // real key would.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(&button, Qt::Key(key), modifiers);
    // Enter, keypad Enter and Space each give exactly one clicked signal; a letter gives none.
    QCOMPARE(clicked.count(), clicks);
}

void TestKeyboard::linkOpensFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

void TestKeyboard::linkOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(bool, opens);
    AshgrindSettings settings;
    const auto dlg = Open(QStringLiteral("main"), settings);
    QVERIFY(dlg);
    auto* link = qobject_cast<CHyperLink*>(dlg->Control(IDC_FEEDBACK_LINK));
    QVERIFY(link);
    link->setFocus(Qt::TabFocusReason);
    // Cleared after the dialog is open, so only the key press below is counted.
    m_opened.clear();
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(link, Qt::Key(key), modifiers);
    // Only an opening through QDesktopServices reaches the recorded list, so the link must open
    // that way, once, with its own URL.
    QCOMPARE(m_opened, opens ? QList<QUrl>{QUrl(link->GetURL())} : QList<QUrl>{});

    // A screen reader's press does the same.
    m_opened.clear();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
    QVERIFY(accessible && accessible->actionInterface());
    // The press action a screen reader sends must open the URL exactly as the keys do.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(link->GetURL())});
}

// Tab goes from the title buttons to the link, the template's last control
// that takes the focus, and on round to the list.
void TestKeyboard::tabReachesTheLink()
{
    AshgrindSettings settings;
    const auto dlg = Open(QStringLiteral("main"), settings);
    QVERIFY(dlg);
    // Minimise is the last title button in the order, so the next Tab must land on the link.
    dlg->Control(IDC_TITLE_MINIMIZE)->setFocus(Qt::TabFocusReason);
    // Each key goes to whatever widget holds the focus at that moment, since the focus moves on
    // every press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg->Control(IDC_FEEDBACK_LINK));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // After the link the order wraps to the list, the first control.
    QCOMPARE(QApplication::focusWidget(), dlg->Control(IDC_FILE_LIST));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Backtab goes the other way round, from the list back to the link.
    QCOMPARE(QApplication::focusWidget(), dlg->Control(IDC_FEEDBACK_LINK));
}

void TestKeyboard::everyControlHasAName_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");

    // The role is stored as an int, and the test compares it as one.
    const auto main = [](const char* row, int id, const char* name, QAccessible::Role role) {
        QTest::addRow("main %s", row) << QStringLiteral("main") << id << QString::fromUtf8(name) << int(role);
    };
    main("list", IDC_FILE_LIST, "待粉碎文件列表", QAccessible::Tree);
    main("add files", IDC_ADD_FILES, "添加文件", QAccessible::Button);
    main("add folder", IDC_ADD_FOLDER, "添加文件夹", QAccessible::Button);
    main("clear", IDC_CLEAR_LIST, "清空列表", QAccessible::Button);
    main("settings", IDC_WIPE_SETTINGS, "擦写设置", QAccessible::Button);
    main("exit", IDC_EXIT, "退出系统", QAccessible::Button);
    main("progress", IDC_PROGRESS, "粉碎进度", QAccessible::ProgressBar);
    main("start", IDC_START_SHRED, "开始粉碎", QAccessible::Button);
    main("select all", IDC_SELECT_ALL, "全选", QAccessible::Button);
    main("select none", IDC_SELECT_NONE, "全不选", QAccessible::Button);
    main("close", IDC_TITLE_CLOSE, "关闭", QAccessible::Button);
    main("minimise", IDC_TITLE_MINIMIZE, "最小化", QAccessible::Button);
    main("link", IDC_FEEDBACK_LINK, "错误反馈", QAccessible::Link);

    const auto options = [](const char* row, int id, const char* name, QAccessible::Role role) {
        QTest::addRow("options %s", row) << QStringLiteral("options") << id << QString::fromUtf8(name) << int(role);
    };
    options("count", COptionDlg::IDC_PASS_COUNT, "擦写覆盖次数", QAccessible::EditableText);
    // The edit and its up-down control carry one name, the text of the label beside them.
    options("up-down", COptionDlg::IDC_PASS_SPIN, "擦写覆盖次数", QAccessible::SpinBox);
    options("save", COptionDlg::IDC_SAVE, "保存", QAccessible::Button);
    options("cancel", COptionDlg::IDCANCEL, "取消", QAccessible::Button);
    options("close", COptionDlg::IDC_OPT_CLOSE, "关闭", QAccessible::Button);
    options("check box", COptionDlg::IDC_SHELL_MENU, "右键菜单关联", QAccessible::CheckBox);
}

void TestKeyboard::everyControlHasAName()
{
    QFETCH(QString, dialog);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(int, role);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    // The control must exist; a missing id gives no interface and fails the next check.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dlg->Control(id));
    QVERIFY(accessible);
    // The name is compared in full, so extra text such as a trailing colon fails.
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(int(accessible->role()), role);
}

void TestKeyboard::nothingUnnamed_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("main") << QStringLiteral("main");
    QTest::newRow("options") << QStringLiteral("options");
}

// Whatever else a dialog holds (labels, the status line, the painted scroll
// bars) is named too, so a screen reader never meets a nameless element.
void TestKeyboard::nothingUnnamed()
{
    QFETCH(QString, dialog);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    if (dialog == QLatin1String("main"))
        static_cast<CAshgrindDlg*>(dlg.get())->OnDropFiles({}); // the status line shows a count
    QStringList unnamed;
    // Only direct children of the dialog are checked; controls nested deeper are not.
    for (QWidget* child : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden children are skipped, since a screen reader does not meet them.
        if (!child->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
        // A name of only spaces counts as no name.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(child->metaObject()->className());
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestKeyboard::labelsNameTheirControls_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("id");
    // Qt's item views report no label relation (their accessible name says it).
    QTest::addColumn<bool>("relation");
    // The list's label is the long caption above it; its row skips the relation check.
    QTest::newRow("list") << QStringLiteral("main")
                          << QStringLiteral("待粉碎文件列表(您可以把待粉碎的文件或文件夹拖入此列表中)")
                          << int(IDC_FILE_LIST) << false;
    QTest::newRow("link") << QStringLiteral("main") << QStringLiteral("错误反馈:") << int(IDC_FEEDBACK_LINK) << true;
    QTest::newRow("count") << QStringLiteral("options") << QStringLiteral("擦写覆盖次数:")
                           << int(COptionDlg::IDC_PASS_COUNT) << true;
}

void TestKeyboard::labelsNameTheirControls()
{
    QFETCH(QString, dialog);
    QFETCH(QString, label);
    QFETCH(int, id);
    QFETCH(bool, relation);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    QLabel* found = nullptr;
    // If several labels carry the text, the last one found wins; none leaves the pointer null and
    // fails the next check.
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->text() == label)
            found = l;
    QVERIFY(found);
    QWidget* control = dlg->Control(id);
    // The label's buddy must be the control itself, which is how Qt ties a label to the widget it
    // stands beside.
    QCOMPARE(found->buddy(), control);
    if (!relation)
        return;

    // The screen reader learns which label stands beside the control.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    bool labelled = false;
    // Each entry pairs another element with its relation; any entry for the found label counts.
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
        labelled |= other->object() == found;
    QVERIFY(labelled);
}

// QTEST_MAIN creates the application object and runs every private slot in order; the moc include
// is needed because the class is declared in this file.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
