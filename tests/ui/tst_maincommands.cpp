/*
 * Drives the main dialog's commands: the add-file, add-folder, select and clear buttons, drops,
 * hand-offs through OnAddShredPath, start paths, exit and close. Dialogs never wait for a person:
 * the file and folder choosers take answers set just before each click, and every message box goes
 * to an answerer installed in initTestCase. Each test builds its own settings and dialog but
 * writes its files into one temporary folder shared by all tests, so file names differ from test
 * to test. Message boxes are counted by reading LastShown().count before and after an action.
 */
#include "platform/gui/Choosers.h"
#include "platform/gui/MessageBox.h"
#include "shred/ShredList.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include "common/TestFiles.h"

#include <QAbstractButton>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Caption and text of the warning shown when a folder would pass the list's row limit.
const QString kNotice = QStringLiteral("操作提示");
const QString kTooMany = QStringLiteral("待粉碎的文件数量过多，请分多次进行粉碎！");

} // namespace

class TestMainCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addFileAlreadyListedKeepsCount();
    void addFileCancelledChangesNothing();
    void addFolderAlreadyListedShowsNothing();
    void addFolderAddsItsRowLast();
    void addFolderAtTheRowLimitWarns();
    void rowLimitIsSaidForStartPathAndHandOff_data();
    void rowLimitIsSaidForStartPathAndHandOff();
    void dropAddsLocalItemsInOrder();
    void dropIgnoresNonLocalUrls_data();
    void dropIgnoresNonLocalUrls();
    void dropOfLocalhostUrlListsLocalPath();
    void dropOfNameThatIsNotUtf8();
    void guardedPlacesWarnAndTheRestIsListed();
    void handOffAddsRowAndLeavesStatus();
    void selectAllNoneAndClear();
    void exitOutsideRunAccepts();
    void titleCloseAndEscapeReject_data();
    void titleCloseAndEscapeReject();

private:
    // A real click on the dialog's button; the file and folder choosers, if
    // asked, answer as given (empty: cancelled).
    static void Click(const CAshgrindDlg& dlg, int id, const QString& nextFile = QString(),
                      const QString& nextFolder = QString());

    // Named in XDG_RUNTIME_DIR for the whole run.
    QTemporaryDir m_runtime;
    // Shared by every test, which is why each test uses its own file and folder names.
    QTemporaryDir m_dir;
};

void TestMainCommands::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Set before any dialog exists, so no dialog meets a channel left behind in a real runtime
    // folder.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    SkinFonts::InsertSubstitutions();
    // A box that nobody answered would wait forever: every box here is
    // answered OK unless a test says otherwise.
    MessageBoxes::SetAnswerer([](const MessageBoxes::Shown& shown) {
        // Yes/No questions get No, so no question ever starts what it asks about; all other boxes
        // get Ok.
        return shown.buttons == MessageBoxes::YesNo ? MessageBoxes::Answer::No : MessageBoxes::Answer::Ok;
    });
}

void TestMainCommands::init()
{
    QVERIFY(m_dir.isValid());
    // Runs before each test, so no chooser answer is left over from the last one.
    Choosers::ClearNextAnswers();
}

void TestMainCommands::Click(const CAshgrindDlg& dlg, int id, const QString& nextFile, const QString& nextFolder)
{
    // Both choosers are answered, so that a button wired to the other
    // chooser takes the wrong answer instead of waiting for a real one.
    Choosers::SetNextFile(nextFile);
    Choosers::SetNextFolder(nextFolder);
    QTest::mouseClick(dlg.Control(id), Qt::LeftButton);
    // An answer the click did not take is dropped, so the next click does not pick it up.
    Choosers::ClearNextAnswers();
}

void TestMainCommands::addFileAlreadyListedKeepsCount()
{
    const QString file = WriteFile(m_dir.filePath("listed.txt"), "abc");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    Click(dlg, IDC_ADD_FILES, file);
    QCOMPARE(dlg.List().Count(), 1);
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 1"));
    // The same file a second time adds no row, and the count stays 1.
    Click(dlg, IDC_ADD_FILES, file);
    QCOMPARE(dlg.List().Count(), 1);
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 1"));
}

void TestMainCommands::addFileCancelledChangesNothing()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    Click(dlg, IDC_ADD_FILES);
    QCOMPARE(dlg.List().Count(), 0);
    // A cancelled chooser leaves the status line empty; it only gets text once something is added.
    QVERIFY(dlg.StatusText().isEmpty());
}

void TestMainCommands::addFolderAlreadyListedShowsNothing()
{
    const QString folder = m_dir.filePath("twice");
    WriteFile(folder + "/a.txt", "a");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    Click(dlg, IDC_ADD_FOLDER, QString(), folder);
    // A folder holding one file gives two rows, the file and the folder itself.
    QCOMPARE(dlg.List().Count(), 2);
    Click(dlg, IDC_CLEAR_LIST); // the status line keeps its text
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 2"));
    // The folder is listed again directly, which leaves the status line alone; rows and boxes are
    // noted after that.
    dlg.AddPathToList(QFile::encodeName(folder));
    const int rows = dlg.List().Count();
    const int boxes = MessageBoxes::LastShown().count;
    // With the folder already listed, the button adds no rows and shows no box, and the status
    // still has the count from before the clear.
    Click(dlg, IDC_ADD_FOLDER, QString(), folder);
    QCOMPARE(dlg.List().Count(), rows);
    QCOMPARE(MessageBoxes::LastShown().count, boxes);
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 2"));
}

void TestMainCommands::addFolderAddsItsRowLast()
{
    const QString folder = m_dir.filePath("walked");
    WriteFile(folder + "/a.txt", "a");
    WriteFile(folder + "/s/b.txt", "b");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    Click(dlg, IDC_ADD_FOLDER, QString(), folder);
    // Two files, the subfolder and the folder make four rows, and the folder itself comes last, at
    // row 3.
    QCOMPARE(dlg.List().Count(), 4);
    QCOMPARE(dlg.List().Path(3), QFile::encodeName(folder));
    QCOMPARE(dlg.List().Text(3, ShredList::SizeColumn), QStringLiteral("目录"));
    QCOMPARE(dlg.List().ImageOf(3), int(ShredList::ImagePending));
    QVERIFY(dlg.List().IsChecked(3));
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 4"));
}

void TestMainCommands::addFolderAtTheRowLimitWarns()
{
    const QString folder = m_dir.filePath("many");
    // 510 files is ten more than the 500-row limit, so the walk must stop before the end.
    for (int i = 0; i < 510; ++i)
        WriteFile(folder + QStringLiteral("/f%1").arg(i), "x");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const int boxes = MessageBoxes::LastShown().count;
    Click(dlg, IDC_ADD_FOLDER, QString(), folder);
    QCOMPARE(MessageBoxes::LastShown().count, boxes + 1);
    QCOMPARE(MessageBoxes::LastShown().text, kTooMany);
    QCOMPARE(MessageBoxes::LastShown().caption, kNotice);
    QCOMPARE(MessageBoxes::LastShown().icon, MessageBoxes::Warning);
    // The list stops at exactly 500 rows, and the folder's own row, which would come last, is not
    // among them.
    QCOMPARE(dlg.List().Count(), 500);
    QVERIFY(!dlg.IsPathInList(QFile::encodeName(folder)));
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待粉碎文件数: 500"));
}

void TestMainCommands::rowLimitIsSaidForStartPathAndHandOff_data()
{
    // How the folder arrives, and whether the row limit is said. A drop stops
    // silently, as it always has.
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("boxes");
    QTest::newRow("start path") << "start" << 1;
    QTest::newRow("hand-off") << "hand-off" << 1;
    QTest::newRow("hand-off of two folders at once: one box") << "hand-off twice" << 1;
    QTest::newRow("drop") << "drop" << 0;
}

void TestMainCommands::rowLimitIsSaidForStartPathAndHandOff()
{
    QFETCH(QString, source);
    QFETCH(int, boxes);
    // Each data row gets its own folder, since the files stay in the shared folder across rows.
    const QString folder = m_dir.filePath("limit-" + source);
    for (int i = 0; i < 510; ++i)
        WriteFile(folder + QStringLiteral("/f%1").arg(i), "x");
    // A second folder with one file, handed off only in the "hand-off twice" row, when the list is
    // already full.
    const QString second = WriteFile(m_dir.filePath("limit-more-" + source + "/g"), "y");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    const int before = MessageBoxes::LastShown().count;
    // A start path only takes effect when the dialog is shown.
    if (source == "start")
        dlg.SetStartPath(QFile::encodeName(folder));
    dlg.show();
    if (source.startsWith("hand-off")) {
        // The hand-off itself returns 0 even when the limit is hit.
        QCOMPARE(dlg.OnAddShredPath(QFile::encodeName(folder)), 0);
        // The second hand-off also meets the full list, yet the row expects only one box in all.
        if (source == "hand-off twice")
            QCOMPARE(dlg.OnAddShredPath(QFile::encodeName(QFileInfo(second).path())), 0);
        // Answered at once: the box waits until the hand-off is done.
        QCOMPARE(MessageBoxes::LastShown().count, before);
    } else if (source == "drop") {
        dlg.OnDropFiles({QUrl::fromLocalFile(folder)});
    }
    // A start path's box waits until the window is on the screen.
    QCoreApplication::processEvents();
    QTRY_COMPARE(MessageBoxes::LastShown().count, before + boxes);
    // Every source ends at 500 rows, and the second folder adds nothing.
    QCOMPARE(dlg.List().Count(), 500);
    if (boxes > 0) {
        QCOMPARE(MessageBoxes::LastShown().text, kTooMany);
        QCOMPARE(MessageBoxes::LastShown().caption, kNotice);
        QCOMPARE(MessageBoxes::LastShown().icon, MessageBoxes::Warning);
    }
}

void TestMainCommands::dropAddsLocalItemsInOrder()
{
    const QString first = WriteFile(m_dir.filePath("drop/first.txt"), "1");
    const QString folder = m_dir.filePath("drop/folder");
    WriteFile(folder + "/inner.txt", "2");
    const QString last = WriteFile(m_dir.filePath("drop/last.txt"), "3");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.OnDropFiles({QUrl::fromLocalFile(first), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(last)});
    // Items stay in drop order, and a folder's contents come before the folder's own row.
    const QStringList expected = {first, folder + "/inner.txt", folder, last};
    QStringList rows;
    for (int row = 0; row < dlg.List().Count(); ++row)
        rows << QFile::decodeName(dlg.List().Path(row));
    QCOMPARE(rows, expected);
    // A drop's status line uses its own wording, not the one the buttons use.
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待操作记录数: 4"));
}

void TestMainCommands::dropIgnoresNonLocalUrls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web link") << QUrl(QStringLiteral("https://example.org/file.txt"));
    QTest::newRow("remote location") << QUrl(QStringLiteral("sftp://host/home/user/file.txt"));
    // A file URL with a host other than this machine is not a local path, so it is ignored like
    // the others.
    QTest::newRow("file on another host") << QUrl(QStringLiteral("file://server/tmp"));
}

void TestMainCommands::dropIgnoresNonLocalUrls()
{
    QFETCH(QUrl, url);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.OnDropFiles({url});
    QCOMPARE(dlg.List().Count(), 0);
    // A drop with nothing usable still sets the status line, with a count of 0.
    QCOMPARE(dlg.StatusText(), QStringLiteral("当前待操作记录数: 0"));
}

void TestMainCommands::dropOfLocalhostUrlListsLocalPath()
{
    const QString file = WriteFile(m_dir.filePath("localhost.txt"), "l");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // A file URL with the host "localhost" is taken as a local path, and the row holds the plain
    // path.
    dlg.OnDropFiles({QUrl(QStringLiteral("file://localhost") + file)});
    QCOMPARE(dlg.List().Count(), 1);
    QCOMPARE(dlg.List().Path(0), QFile::encodeName(file));
}

void TestMainCommands::dropOfNameThatIsNotUtf8()
{
    // The lone byte 0xE9 is not valid UTF-8, so the name cannot pass through a QString unchanged.
    const QByteArray file = QFile::encodeName(m_dir.path()) + "/caf\xE9.txt";
    // The file is made with POSIX open, so its name stays exactly these bytes.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // What a file manager drops: the name's bytes percent-encoded.
    dlg.OnDropFiles({QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
    QCOMPARE(dlg.List().Count(), 1);
    // The row keeps the name's raw bytes, not a decoded and re-encoded copy.
    QCOMPARE(dlg.List().Path(0), file);
    ::unlink(file.constData());
}

void TestMainCommands::guardedPlacesWarnAndTheRestIsListed()
{
    const QString home = m_dir.filePath("home");
    QVERIFY(QDir().mkpath(home));
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points into the temporary folder, so the home-folder guard can be tested without
    // touching the real home.
    qputenv("HOME", QFile::encodeName(home));
    QList<MessageBoxes::Shown> boxes;
    // Records every box and answers Ok, so the test can check each warning in order.
    MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& shown) {
        boxes << shown;
        return MessageBoxes::Answer::Ok;
    });
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        // Calling initTestCase again puts back the runtime folder and the default answerer that
        // this test replaced.
        initTestCase();
    });
    const QString good = WriteFile(m_dir.filePath("good.txt"), "g");

    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.OnDropFiles({QUrl::fromLocalFile(QStringLiteral("/")), QUrl::fromLocalFile(home), QUrl::fromLocalFile(good)});
    // The home folder written with a trailing "/." must still be caught.
    dlg.OnAddShredPath(QFile::encodeName(home) + "/.");

    QCOMPARE(dlg.List().Count(), 1);
    QCOMPARE(dlg.List().Path(0), QFile::encodeName(good));
    // Three warnings in order: root, home from the drop, home from the hand-off; only the plain
    // file is listed.
    QCOMPARE(boxes.size(), 3);
    const QStringList named = {QStringLiteral("/"), home, home};
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes[i].caption, kNotice);
        QCOMPARE(boxes[i].icon, MessageBoxes::Warning);
        // Each warning starts with the path in curly quotes; the "/." hand-off is named as the
        // plain home path.
        QVERIFY2(boxes[i].text.startsWith(u'“' + named[i] + u'”'), qPrintable(boxes[i].text));
    }
}

void TestMainCommands::handOffAddsRowAndLeavesStatus()
{
    const QString file = WriteFile(m_dir.filePath("handed.txt"), "h");
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QCOMPARE(dlg.OnAddShredPath(QFile::encodeName(file)), 0);
    QCOMPARE(dlg.List().Count(), 1);
    // A hand-off adds its row without setting the status line.
    QVERIFY(dlg.StatusText().isEmpty());
}

void TestMainCommands::selectAllNoneAndClear()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // On an empty list this must simply do nothing.
    Click(dlg, IDC_SELECT_ALL); // nothing to do on an empty list
    for (const char* name : {"s1", "s2", "s3"})
        dlg.AddPathToList(QFile::encodeName(WriteFile(m_dir.filePath(name), "x")));
    // Row 1 is marked shredded, to check that select none and select all change only the checks
    // and not the images.
    dlg.List().SetImage(1, ShredList::ImageShredded);
    Click(dlg, IDC_SELECT_NONE);
    for (int row = 0; row < 3; ++row)
        QVERIFY(!dlg.List().IsChecked(row));
    Click(dlg, IDC_SELECT_ALL);
    for (int row = 0; row < 3; ++row)
        QVERIFY(dlg.List().IsChecked(row));
    QCOMPARE(dlg.List().ImageOf(1), int(ShredList::ImageShredded));
    Click(dlg, IDC_CLEAR_LIST);
    QCOMPARE(dlg.List().Count(), 0);
    // Rows added through AddPathToList never set the status line, so it is still empty after
    // clearing.
    QVERIFY(dlg.StatusText().isEmpty());
}

void TestMainCommands::exitOutsideRunAccepts()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    Click(dlg, IDC_EXIT);
    QVERIFY(!dlg.isVisible());
    // With no run going, the exit button closes the dialog as accepted.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestMainCommands::titleCloseAndEscapeReject_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("title close") << false;
    QTest::newRow("escape") << true;
}

void TestMainCommands::titleCloseAndEscapeReject()
{
    QFETCH(bool, escape);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // The window must be on the screen before a key press can reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    if (escape)
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        QTest::mouseClick(dlg.Control(IDC_TITLE_CLOSE), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    // Both ways close the dialog as rejected, unlike the exit button.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// Creates the application object and runs every private slot; the moc include is needed because
// the class is declared in this file.
QTEST_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
