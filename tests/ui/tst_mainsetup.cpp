/*
 * Checks the main dialog as it is built and first shown: its fixed 552 x 371 size, where each
 * control sits, the list's columns and row images, how the progress bar paints, the tab order, the
 * start position, and that a start path's rows exist at the first show. Each test builds its own
 * settings and dialog. initTestCase points XDG_RUNTIME_DIR at a private temporary folder before
 * any dialog exists, so the instance channel started at show time never meets a running copy.
 */
#include "platform/InstanceChannel.h"
#include "shred/ShredList.h"
#include "skin/CSkinListCtrl.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include "common/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TestMainSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsSitOnTheTemplate_data();
    void controlsSitOnTheTemplate();
    void columnsAndImages();
    void progressDrawsInsideItsEdge();
    void tabFollowsTheTemplate();
    void statusLineEmptyAtStart();
    void startPathRowsPresentAtFirstShow();
    void emptyStartPathAddsNothing();

private:
    // Kept for the whole run, so the folder named in XDG_RUNTIME_DIR exists while dialogs listen.
    QTemporaryDir m_runtime;
};

void TestMainSetup::initTestCase()
{
    // A private channel folder, so the dialog never meets a real running instance.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    SkinFonts::InsertSubstitutions();
}

void TestMainSetup::controlsSitOnTheTemplate_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("caption");
    QTest::newRow("list") << int(IDC_FILE_LIST) << QRect(20, 93, 408, 207) << QString();
    QTest::newRow("add files") << int(IDC_ADD_FILES) << QRect(452, 152, 80, 26) << QStringLiteral("添加文件");
    QTest::newRow("add folder") << int(IDC_ADD_FOLDER) << QRect(452, 195, 80, 26) << QStringLiteral("添加文件夹");
    QTest::newRow("clear") << int(IDC_CLEAR_LIST) << QRect(452, 239, 80, 26) << QStringLiteral("清空列表");
    QTest::newRow("settings") << int(IDC_WIPE_SETTINGS) << QRect(452, 108, 80, 26) << QStringLiteral("擦写设置");
    QTest::newRow("exit") << int(IDC_EXIT) << QRect(452, 326, 80, 26) << QStringLiteral("退出系统");
    QTest::newRow("progress") << int(IDC_PROGRESS) << QRect(20, 335, 422, 18) << QString();
    QTest::newRow("start") << int(IDC_START_SHRED) << QRect(452, 282, 80, 26) << QStringLiteral("开始粉碎");
    QTest::newRow("status") << int(IDC_STATUS_TEXT) << QRect(104, 317, 329, 15) << QString();
    QTest::newRow("select all") << int(IDC_SELECT_ALL) << QRect(18, 312, 32, 20) << QStringLiteral("全选");
    QTest::newRow("select none") << int(IDC_SELECT_NONE) << QRect(48, 312, 42, 20) << QStringLiteral("全不选");
    QTest::newRow("title close") << int(IDC_TITLE_CLOSE) << QRect(518, 0, 27, 17) << QString();
    QTest::newRow("title minimise") << int(IDC_TITLE_MINIMIZE) << QRect(492, 0, 27, 17) << QString();
}

void TestMainSetup::controlsSitOnTheTemplate()
{
    QFETCH(int, id);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    // The size and every geometry below are already set in the constructor, before any show.
    QCOMPARE(dlg.size(), QSize(552, 371));
    QWidget* control = dlg.Control(id);
    QVERIFY(control);
    // Geometry is compared in the dialog's own pixels, with no tolerance.
    QCOMPARE(control->geometry(), rect);
    // Only buttons have a caption to compare; the title buttons expect an empty one, and the list,
    // progress bar and status line skip this check.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), caption);
}

void TestMainSetup::columnsAndImages()
{
    QTemporaryDir dir;
    const QString file = WriteFile(dir.filePath("a.txt"), "x");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    // The start path gives the list one row, whose check state and icon are read below.
    dlg.SetStartPath(QFile::encodeName(file));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    auto* list = qobject_cast<CSkinListCtrl*>(dlg.Control(IDC_FILE_LIST));
    QVERIFY(list);
    const ShredList& model = dlg.List();
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("文件名"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小(KB)"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("     所在目录"));
    QCOMPARE(list->columnWidth(0), 120);
    QCOMPARE(list->columnWidth(1), 80);
    // The third column follows the list's client width at set-up.
    QCOMPARE(list->columnWidth(2), 408 - 2 * list->frameWidth() - 200);
    QVERIFY(list->header()->sectionsMovable());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

    const QModelIndex first = model.index(0, 0);
    QCOMPARE(model.data(first, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    const QIcon pending = model.data(first, Qt::DecorationRole).value<QIcon>();
    QVERIFY(!pending.isNull());
    // At device pixel ratio 1.0 the icon gives the 16 x 16 picture.
    const QImage one = pending.pixmap(QSize(16, 16), 1.0).toImage();
    QCOMPARE(one.size(), QSize(16, 16));
    // Black is the images' mask colour: the corner is see-through.
    QCOMPARE(qAlpha(one.pixel(0, 0)), 0);
    // Scaled screens get the twice-size artwork.
    const QImage twice = pending.pixmap(QSize(16, 16), 2.0).toImage();
    // At ratio 2.0 the same icon gives a 32 x 32 picture, so a separate larger image exists and is
    // not just the small one scaled.
    QCOMPARE(twice.size(), QSize(32, 32));
    QCOMPARE(qAlpha(twice.pixel(1, 1)), 0);
}

// The bar's sunken client edge is never drawn: the picture shows in its 2-px
// ring, and the cylinder fills the 418 x 14 client area inside it.
void TestMainSetup::progressDrawsInsideItsEdge()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget* bar = dlg.Control(IDC_PROGRESS);
    // The bar is 422 x 18, and a 2-pixel margin on each side leaves 418 x 14.
    QCOMPARE(bar->contentsRect(), QRect(2, 2, 418, 14));

    const QImage seen = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The background picture is compared at the same coordinates as the grab, so it is drawn from
    // the dialog's top-left corner.
    const QImage picture = QImage(QStringLiteral(":/res/139.gif")).convertToFormat(QImage::Format_RGB32);
    const QRect control = bar->geometry();
    const QRect client = control.adjusted(2, 2, -2, -2);
    // QRect's right() and bottom() are the last pixels inside, hence the inclusive loops over the
    // whole bar.
    for (int y = control.top(); y <= control.bottom(); ++y)
        for (int x = control.left(); x <= control.right(); ++x)
            if (!client.contains(x, y))
                QCOMPARE(seen.pixel(x, y), picture.pixel(x, y));
    // The body's outline runs along the client area's top and bottom rows.
    const QRgb outline = qRgb(128, 128, 128);
    // x = 200 lies well inside the bar, which spans dialog columns 20 to 441.
    QCOMPARE(seen.pixel(200, client.top()), outline);
    QCOMPARE(seen.pixel(200, client.bottom()), outline);
}

// Tab walks the controls that take the focus in the template's order, the
// title buttons and the link last, and comes back to the list.
void TestMainSetup::tabFollowsTheTemplate()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.Control(IDC_FILE_LIST)->setFocus(Qt::TabFocusReason);
    QList<int> visited;
    // Eleven presses visit the eleven controls after the list that take the focus.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Each focus widget carries its template id in the "controlId" property, which is what the
        // order is compared by.
        visited << QApplication::focusWidget()->property("controlId").toInt();
    }
    const QList<int> expected = {IDC_ADD_FILES,   IDC_ADD_FOLDER,     IDC_CLEAR_LIST,   IDC_WIPE_SETTINGS,
                                 IDC_EXIT,        IDC_START_SHRED,    IDC_SELECT_ALL,   IDC_SELECT_NONE,
                                 IDC_TITLE_CLOSE, IDC_TITLE_MINIMIZE, IDC_FEEDBACK_LINK};
    QCOMPARE(visited, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The twelfth Tab wraps back to the list.
    QCOMPARE(QApplication::focusWidget(), dlg.Control(IDC_FILE_LIST));
}

void TestMainSetup::statusLineEmptyAtStart()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.StatusText().isEmpty());
    // Centred on the work area: half of it less half the window, each halved on its own.
    const QRect area = dlg.screen()->availableGeometry();
    // With integer halves on a 1920 x 1040 work area at the origin, the corner is at 960 - 276 =
    // 684 and 520 - 185 = 335.
    QCOMPARE(dlg.geometry().topLeft(),
             area.topLeft() + QPoint(area.width() / 2 - 552 / 2, area.height() / 2 - 371 / 2));
}

void TestMainSetup::startPathRowsPresentAtFirstShow()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("d/a.txt"), "abc");
    WriteFile(dir.filePath("d/s/b.txt"), "b");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.SetStartPath(QFile::encodeName(dir.filePath("d")));
    // Setting the start path adds nothing by itself; the rows come when the dialog is shown.
    QCOMPARE(dlg.List().Count(), 0);
    dlg.show();
    // The set-up ran before the first paint.
    QCOMPARE(dlg.List().Count(), 4);
    QCOMPARE(dlg.List().Path(3), QFile::encodeName(dir.filePath("d")));
    // Rows from a start path leave the status line empty.
    QVERIFY(dlg.StatusText().isEmpty());
    // Showing the dialog also starts its instance channel listening.
    QVERIFY(dlg.Channel() && dlg.Channel()->IsListening());
}

void TestMainSetup::emptyStartPathAddsNothing()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // With no start path set, the first show lists nothing.
    QCOMPARE(dlg.List().Count(), 0);
}

QTEST_MAIN(TestMainSetup)
#include "tst_mainsetup.moc"
