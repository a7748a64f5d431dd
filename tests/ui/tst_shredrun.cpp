/*
 * Drives the shredding dialog through whole runs under QtTest. Each test writes real files into a
 * fresh temporary folder, lists them in a CAshgrindDlg, starts a run with OnStartShred, then
 * checks the files on disk, the rows' images, notes and tooltips, and the text of every message
 * box shown. Boxes are answered by a callback set in initTestCase: it records each box into
 * m_shown and picks its answer by matching the text, so a test steers the run by setting the three
 * answer fields before it starts. Actions in the middle of a run go through WhenShredding, which
 * fires once from the dialog's event pumping. Tests that need a mount or a loop image skip
 * themselves when one cannot be made.
 */
#include "common/LoopImage.h"
#include "platform/FileOps.h"
#include "platform/FileReach.h"
#include "platform/gui/MessageBox.h"
#include "shred/ShredList.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include "common/StepRecorder.h"
#include "common/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The answerer matches this text exactly to return m_confirmAnswer, and tests compare the first
// box of a run against it.
const QString kConfirmShred = QStringLiteral("列表中被选择的所有文件将被粉碎且不可恢复,确定要继续吗?");
// Matched exactly by the answerer to return m_stopAnswer; tests expect it after OnExit is called
// while a run is in progress.
const QString kConfirmStop = QStringLiteral("粉碎操作还未完成，确定要终止吗？");
// Expected as the caption of the summary box that closes each run.
const QString kFinished = QStringLiteral("粉碎完成");

// Files big enough that the run pumps the window several times on each.
constexpr qint64 kBigFile = 6 * 1024 * 1024;

// The box that names the files an overwrite cannot reach: each paragraph
// "“<mount point>”中的 <n> 个文件：<what the file system is>。<what it means>".
QString UnreachableBox(const QStringList& paragraphs, int files)
{
    // Assembled like the dialog's own text: the count sentence, each paragraph after a blank line,
    // then the closing question. Tests compare whole strings, so every space and mark must agree
    // with the dialog.
    QString text =
        QStringLiteral("选中的文件中有 %1 个位于下列文件系统上，粉碎无法清除（或无法确认能够清除）它们原有的内容：")
            .arg(files);
    for (const QString& paragraph : paragraphs)
        text += QStringLiteral("\n\n") + paragraph;
    return text + QStringLiteral("\n\n继续将删除这些文件，但不能保证它们原有的内容无法恢复。确定要继续吗？");
}

// Arguments fill %1 mount point, %2 number of checked files on that file system and %3 the file
// system name, which here is the same name the test hands to FileOps::ForceReach, e.g. "btrfs".
QString CopyOnWriteParagraph(const QString& mountPoint, int files, const QString& fileSystem)
{
    return QStringLiteral("“%1”中的 %2 个文件：写时复制（%3）。覆盖的数据会写到新的位置，原有内容仍留在磁盘上，"
                          "直到被别的数据占用。这些文件将只被删除，不会被覆盖。")
        .arg(mountPoint)
        .arg(files)
        .arg(fileSystem);
}

// Same argument order as CopyOnWriteParagraph; tests pass the name forced with ReachKind::Network,
// e.g. "nfs4".
QString NetworkParagraph(const QString& mountPoint, int files, const QString& fileSystem)
{
    return QStringLiteral("“%1”中的 %2 个文件：网络文件系统（%3）。数据实际写到哪里由对方决定，本程序无从得知。"
                          "这些文件仍会被覆盖后删除。其他程序（包括其他计算机上的程序）是否正在使用这些文件，"
                          "本程序也无法察觉。")
        .arg(mountPoint)
        .arg(files)
        .arg(fileSystem);
}

// Row tooltip for a file on a copy-on-write file system, and with "：n 个" appended its summary
// line.
const QString kOnlyDeleted = QStringLiteral("仅删除：所在文件系统不在原处覆盖，原有内容无法清除");
// Row tooltip and summary reason for a file on a network file system: overwritten and removed, yet
// not counted as shredded.
const QString kUnconfirmed = QStringLiteral("已覆盖并删除，但数据实际写到哪里由对方决定，无法确认原有内容已被清除");

// Matches by the opening words alone because the count and paragraphs vary by test. The hard-link
// box in otherNamesAreAskedAbout opens with the same words, which is why that test installs its
// own answerer.
bool IsUnreachableBox(const QString& text)
{
    return text.startsWith(QStringLiteral("选中的文件中有 "));
}

quint64 DeviceOf(const QString& path)
{
    struct stat st;
    // Yields the device number of path, or 0 if stat fails; the number is what ForceReach is keyed
    // on in unreachableFilesAreNamedFirst.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_dev) : 0;
}

// The summary's sentence, then one line per reason with its count.
QString Summary(int total, int shredded, const QStringList& reasons = {})
{
    // For example Summary(3, 2) is the sentence with total 3 and shredded 2 and nothing below it;
    // reasons follow one per line in the order given, which must be the order the dialog writes
    // them.
    QString text = QStringLiteral("待粉碎文件总数:%1,成功粉碎文件个数:%2.").arg(total).arg(shredded);
    for (const QString& reason : reasons)
        text += QLatin1Char('\n') + reason;
    return text;
}

// Note of a row whose path no longer exists when the run reaches it; tests also append "：n 个" to
// form its summary line.
const QString kGone = QStringLiteral("文件已不存在");

// Runs action once, from inside the run's event pumping, at the first turn
// after the status line names the given file: the same moment on any disk.
void WhenShredding(CAshgrindDlg& dlg, const QString& name, std::function<void()> action)
{
    // Shared so that every copy of the lambda held by the dialog's std::function sees the same
    // flag: the hook runs at each pump, but action runs once.
    auto done = std::make_shared<bool>(false);
    dlg.SetPumpHook([&dlg, name, action, done] {
        // The status text is compared exactly with the prefix plus name, so "f3" fires only while
        // f3 is in progress. The hook stays installed after it fires; later pumps just return.
        if (!*done && dlg.IsShredding() && dlg.StatusText() == QStringLiteral("正在粉碎: ") + name) {
            *done = true;
            action();
        }
    });
}

} // namespace

// QtTest suite: each private slot is one test, a _data slot supplies its rows, init and cleanup
// run around every test, and the fields below hold the answers and box record shared with the
// answerer.
class TestShredRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingPendingShowsNothing_data();
    void nothingPendingShowsNothing();
    void noToConfirmationChangesNothing();
    void summaryCountsEveryRowAndMarksShredded();
    void shreddedCheckedRowIsHandedAgain();
    void failedFileLeavesItAndGoesOn();
    void stopDuringThirdFileLeavesTheRest();
    void stopLeavesLaterRowsOfEveryKindUnhanded();
    void exitAnsweredNoLetsTheRunFinish();
    void secondExitAfterRunEndsDialog();
    void titleCloseDuringRunKeepsSummary();
    void checksChangedDuringRunAreFollowed_data();
    void checksChangedDuringRunAreFollowed();
    void rowAddedDuringRunStaysPending();
    void controlsDisabledOnlyDuringRun();
    void unreachableFilesAreNamedFirst_data();
    void unreachableFilesAreNamedFirst();
    void filesOnBtrfsAreNamedFirst();
    void everyRowSaysWhatBecameOfIt();
    void shreddedRowNeverReachesANewFile();
    void otherNamesAreAskedAbout_data();
    void otherNamesAreAskedAbout();
    void keysAfterTheConfirmationNeverChangeChecks_data();
    void keysAfterTheConfirmationNeverChangeChecks();

private:
    QStringList MakeFiles(const QString& folder, int count, qint64 size);
    QStringList ListNewFiles(CAshgrindDlg& dlg, const QString& folder, int count, qint64 size);

    // Lives for the whole suite; its path becomes XDG_RUNTIME_DIR in initTestCase.
    QTemporaryDir m_runtime;
    // Replaced in each init, which destroys the previous QTemporaryDir and with it the previous
    // test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Answer given to kConfirmShred; init resets it to Yes.
    MessageBoxes::Answer m_confirmAnswer = MessageBoxes::Answer::Yes;
    // Answer given to kConfirmStop; init resets it to No, so by default an exit during a run lets
    // it finish.
    MessageBoxes::Answer m_stopAnswer = MessageBoxes::Answer::No;
    // Answer given to any box IsUnreachableBox recognises; init resets it to Yes.
    MessageBoxes::Answer m_unreachableAnswer = MessageBoxes::Answer::Yes;
    // Tests read m_shown.value(1) for the box after the confirmation; value returns an empty Shown
    // when it is missing, so the comparison fails instead of indexing out of range.
    QList<MessageBoxes::Shown> m_shown; // every box, answered, since init
};

void TestShredRun::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Points XDG_RUNTIME_DIR at a folder the suite owns, before any dialog is built.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    SkinFonts::InsertSubstitutions();
    // Tests that replace the answerer call initTestCase again to restore this one. Order matters:
    // the prefix check comes first, then the exact texts; everything else, such as the summary,
    // gets Ok.
    MessageBoxes::SetAnswerer([this](const MessageBoxes::Shown& shown) {
        m_shown << shown;
        if (IsUnreachableBox(shown.text))
            return m_unreachableAnswer;
        if (shown.text == kConfirmShred)
            return m_confirmAnswer;
        if (shown.text == kConfirmStop)
            return m_stopAnswer;
        return MessageBoxes::Answer::Ok;
    });
}

void TestShredRun::init()
{
    // A new folder per test keeps file names like f1 from clashing between tests.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_confirmAnswer = MessageBoxes::Answer::Yes;
    m_stopAnswer = MessageBoxes::Answer::No;
    m_unreachableAnswer = MessageBoxes::Answer::Yes;
    m_shown.clear();
}

void TestShredRun::cleanup()
{
    // Runs after every test, failed or not, so reach kinds forced in unreachableFilesAreNamedFirst
    // cannot leak into later tests.
    FileOps::ClearForcedReach();
}

QStringList TestShredRun::MakeFiles(const QString& folder, int count, qint64 size)
{
    QStringList files;
    // File i is named f<i> and filled with Pattern(size, 'a' + i): f1 holds 'b', f2 'c', f4 'e',
    // which is why tests compare against 'b', 'c' or 'a' + 4.
    for (int i = 1; i <= count; ++i)
        files << WriteFile(m_dir->filePath(folder + QStringLiteral("/f%1").arg(i)), Pattern(size, char('a' + i)));
    return files;
}

// New files of distinct content, each added to the dialog's list.
QStringList TestShredRun::ListNewFiles(CAshgrindDlg& dlg, const QString& folder, int count, qint64 size)
{
    const QStringList files = MakeFiles(folder, count, size);
    for (const QString& file : files)
        dlg.AddPathToList(QFile::encodeName(file));
    return files;
}

// Each row leaves no row pending: no rows, rows unchecked, or checked rows already marked shredded
// while their files still exist.
void TestShredRun::nothingPendingShowsNothing_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("shredded");
    QTest::newRow("empty list") << 0 << true << false;
    QTest::newRow("nothing checked") << 2 << false << false;
    QTest::newRow("all checked rows shredded") << 2 << true << true;
}

void TestShredRun::nothingPendingShowsNothing()
{
    QFETCH(int, rows);
    QFETCH(bool, checked);
    QFETCH(bool, shredded);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = MakeFiles("gate", rows, 10);
    for (const QString& file : files)
        dlg.AddPathToList(QFile::encodeName(file));
    for (int row = 0; row < rows; ++row) {
        dlg.List().SetChecked(row, checked);
        if (shredded)
            dlg.List().SetImage(row, ShredList::ImageShredded);
    }
    // LastShown().count counts boxes; comparing it before and after shows the start raised no box
    // at all, not even the confirmation.
    const int boxes = MessageBoxes::LastShown().count;
    dlg.OnStartShred();
    QCOMPARE(MessageBoxes::LastShown().count, boxes);
    for (const QString& file : files)
        QVERIFY(QFileInfo::exists(file));
}

void TestShredRun::noToConfirmationChangesNothing()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = ListNewFiles(dlg, "no", 2, 100);
    m_confirmAnswer = MessageBoxes::Answer::No;
    dlg.OnStartShred();
    QCOMPARE(MessageBoxes::LastShown().text, kConfirmShred);
    QCOMPARE(MessageBoxes::LastShown().caption, QStringLiteral("操作确认"));
    QCOMPARE(MessageBoxes::LastShown().icon, MessageBoxes::Question);
    for (const QString& file : files)
        QCOMPARE(ReadFile(file), Pattern(100, file.endsWith('1') ? 'b' : 'c'));
    QVERIFY(!dlg.StopRequested());
    // Declining leaves the first row pending and sets no stop.
    QCOMPARE(dlg.List().ImageOf(0), int(ShredList::ImagePending));
}

void TestShredRun::summaryCountsEveryRowAndMarksShredded()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = ListNewFiles(dlg, "summary", 3, 20000);
    // Row 1 is f2, left unchecked and untouched.
    dlg.List().SetChecked(1, false);
    dlg.OnStartShred();
    // The total is 3, every listed row, though only 2 were checked and both shredded.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(3, 2));
    QCOMPARE(MessageBoxes::LastShown().caption, kFinished);
    QCOMPARE(MessageBoxes::LastShown().icon, MessageBoxes::Information);
    QVERIFY(!QFileInfo::exists(files[0]));
    QVERIFY(QFileInfo::exists(files[1]));
    QVERIFY(!QFileInfo::exists(files[2]));
    QCOMPARE(dlg.List().ImageOf(0), int(ShredList::ImageShredded));
    QCOMPARE(dlg.List().ImageOf(1), int(ShredList::ImagePending));
    QCOMPARE(dlg.List().ImageOf(2), int(ShredList::ImageShredded));
    QVERIFY(!dlg.IsShredding());
}

void TestShredRun::shreddedCheckedRowIsHandedAgain()
{
    // A row already marked shredded whose path is gone goes to the engine
    // again beside a pending one; only the pending one can succeed.
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = MakeFiles("again", 2, 10);
    dlg.AddPathToList(QFile::encodeName(files[0]));
    dlg.AddPathToList(QFile::encodeName(files[1]));
    // Marked shredded, then removed, so the run finds its path gone.
    dlg.List().SetImage(0, ShredList::ImageShredded);
    QVERIFY(QFile::remove(files[0]));
    dlg.OnStartShred();
    // Two rows handed over, one success, one gone reason; the gone row's note is kGone.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(2, 1, {kGone + QStringLiteral("：1 个")}));
    QCOMPARE(dlg.List().Note(0), kGone);
    QVERIFY(!QFileInfo::exists(files[1]));
}

void TestShredRun::failedFileLeavesItAndGoesOn()
{
    // A sparse file on a full 1 MiB tmpfs: filling its holes fails with ENOSPC.
    const QString mountPoint = m_dir->filePath("small");
    QVERIFY(QDir().mkpath(mountPoint));
    const QByteArray nativeMount = QFile::encodeName(mountPoint);
    // Mounting needs privileges; without them the test is skipped.
    if (mount("ashgrind-test", nativeMount.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("mounting a tmpfs needs root");
    // Lazy unmount at scope end, even after a failed check, so the temporary folder can be
    // removed.
    const auto unmount = qScopeGuard([&] { umount2(nativeMount.constData(), MNT_DETACH); });
    const QString sparse = mountPoint + QStringLiteral("/sparse.bin");
    {
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing an empty file makes it sparse: 4 MiB long, occupying no blocks on the 1 MiB
        // tmpfs.
        QVERIFY(file.resize(4 * 1024 * 1024));
    }
    const QString after = WriteFile(m_dir->filePath("after.txt"), Pattern(30000));

    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.AddPathToList(QFile::encodeName(sparse));
    dlg.AddPathToList(QFile::encodeName(after));
    // 4 * 1024 * 1024 bytes show as "4096", so the size column is in KiB.
    QCOMPARE(dlg.List().Text(0, ShredList::SizeColumn), QStringLiteral("4096"));
    dlg.OnStartShred();
    // Two rows, one shredded (after.txt) and one disk-full reason; the sparse file is kept and
    // stays pending.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(2, 1, {QStringLiteral("磁盘空间不足：1 个")}));
    QVERIFY(QFileInfo::exists(sparse));
    QVERIFY(!QFileInfo::exists(after));
    QCOMPARE(dlg.List().ImageOf(0), int(ShredList::ImagePending));
    // Once the run ends the status line is hidden and the progress bar is back at 0.
    QVERIFY(!dlg.Control(IDC_STATUS_TEXT)->isVisible());
    QCOMPARE(qobject_cast<QProgressBar*>(dlg.Control(IDC_PROGRESS))->value(), 0);
}

void TestShredRun::stopDuringThirdFileLeavesTheRest()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // kBigFile makes each file take several pumps, so the hook fires while f3 is still being
    // written.
    const QStringList files = ListNewFiles(dlg, "stop", 5, kBigFile);
    m_stopAnswer = MessageBoxes::Answer::Yes;
    // OnExit during the run asks kConfirmStop, answered Yes here, which sets the stop.
    WhenShredding(dlg, "f3", [&dlg] { dlg.OnExit(); });
    dlg.OnStartShred();
    // Five rows: f1 and f2 shredded, f3 stopped; f4 and f5 are never reached and give no reason
    // line.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(5, 2, {QStringLiteral("已停止：1 个")}));
    QVERIFY(!QFileInfo::exists(files[0]));
    QVERIFY(!QFileInfo::exists(files[1]));
    QVERIFY(QFileInfo::exists(files[2])); // given up part way, kept
    QCOMPARE(QFileInfo(files[2]).size(), kBigFile);
    // files[3] is f4, written with 'a' + 4.
    QCOMPARE(ReadFile(files[3]), Pattern(kBigFile, 'a' + 4));
    QCOMPARE(ReadFile(files[4]), Pattern(kBigFile, 'a' + 5));
    QCOMPARE(dlg.List().ImageOf(2), int(ShredList::ImagePending));
    // The dialog stays open and usable.
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.StopRequested());
    for (int id : {IDC_WIPE_SETTINGS, IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_CLEAR_LIST, IDC_START_SHRED})
        QVERIFY(dlg.Control(id)->isEnabled());

    // The next start clears the stop and shreds the rest.
    dlg.SetPumpHook({});
    dlg.OnStartShred();
    // The two rows shredded before are visited again and fail as gone.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(5, 3, {kGone + QStringLiteral("：2 个")}));
    QVERIFY(!dlg.StopRequested());
    for (const QString& file : files)
        QVERIFY(!QFileInfo::exists(file));
}

void TestShredRun::stopLeavesLaterRowsOfEveryKindUnhanded()
{
    // After the stop no later row reaches the engine: not a file, and not a
    // link or an empty folder, which the engine would remove without a pass
    // it could be stopped in.
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = ListNewFiles(dlg, "stop", 1, kBigFile);
    const QString link = m_dir->filePath(QStringLiteral("stop/link"));
    const QString empty = m_dir->filePath(QStringLiteral("stop/empty"));
    // The link points at f1, the file being shredded when the stop comes.
    QVERIFY(QFile::link(files[0], link));
    QVERIFY(QDir().mkpath(empty));
    const QString later = WriteFile(m_dir->filePath(QStringLiteral("stop/later")), Pattern(100, 'l'));
    for (const QString& path : {link, empty, later})
        dlg.AddPathToList(QFile::encodeName(path));
    // Four rows: f1, the link, the empty folder and later, in that order.
    QCOMPARE(dlg.List().Count(), 4);
    m_stopAnswer = MessageBoxes::Answer::Yes;
    WhenShredding(dlg, "f1", [&dlg] { dlg.OnExit(); });
    // Records steps from here on; none may mention the three later rows.
    StepRecorder steps;
    dlg.OnStartShred();

    // Four rows, none shredded, f1 stopped; the later rows add no reason line.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(4, 0, {QStringLiteral("已停止：1 个")}));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(empty).isDir());
    QCOMPARE(ReadFile(later), Pattern(100, 'l'));
    for (int row = 1; row < 4; ++row) {
        QCOMPARE(dlg.List().ImageOf(row), int(ShredList::ImagePending));
        // An empty tooltip shows no note was written for the row.
        QVERIFY(dlg.List().data(dlg.List().index(row, 0), Qt::ToolTipRole).toString().isEmpty());
    }
    for (const QString& step : steps.steps)
        QVERIFY2(!step.contains(QStringLiteral("link")) && !step.contains(QStringLiteral("empty")) &&
                     !step.contains(QStringLiteral("later")),
                 qPrintable(step));
}

void TestShredRun::exitAnsweredNoLetsTheRunFinish()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = ListNewFiles(dlg, "exitno", 3, kBigFile);
    m_stopAnswer = MessageBoxes::Answer::No;
    int asked = 0;
    WhenShredding(dlg, "f2", [&dlg, &asked] {
        dlg.OnExit();
        // 1 only if the box raised by this OnExit was the stop confirmation.
        asked = MessageBoxes::LastShown().text == kConfirmStop;
    });
    dlg.OnStartShred();
    QCOMPARE(asked, 1);
    // Answering No lets all three files be shredded and leaves no stop set.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(3, 3));
    QVERIFY(!dlg.StopRequested());
    QVERIFY(dlg.isVisible());
}

void TestShredRun::secondExitAfterRunEndsDialog()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = ListNewFiles(dlg, "exittwice", 2, kBigFile);
    m_stopAnswer = MessageBoxes::Answer::Yes;
    // The first OnExit stops the run during f1, so f2 survives.
    WhenShredding(dlg, "f1", [&dlg] { dlg.OnExit(); });
    dlg.OnStartShred();
    QVERIFY(dlg.isVisible());
    QVERIFY(QFileInfo::exists(files[1]));
    // With no run in progress, OnExit closes the dialog and accepts it.
    dlg.OnExit();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestShredRun::titleCloseDuringRunKeepsSummary()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    const QStringList files = MakeFiles("close", 3, kBigFile);
    // The start path fills the list with f1 to f3 plus the folder itself: four rows.
    dlg.SetStartPath(QFile::encodeName(m_dir->filePath("close")));
    // Queued so it runs inside DoModal's event loop, where the run and the title close happen.
    QTimer::singleShot(0, &dlg, [&dlg] {
        WhenShredding(dlg, "f1", [&dlg] { dlg.OnTitleClose(); });
        dlg.OnStartShred();
    });
    // The modal loop ends only after the run has shown its summary.
    const int result = dlg.DoModal();
    // The title close makes the modal result Rejected, yet all four rows are shredded and the
    // folder is gone.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(MessageBoxes::LastShown().text, Summary(4, 4));
    for (const QString& file : files)
        QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("close")));
}

void TestShredRun::checksChangedDuringRunAreFollowed_data()
{
    QTest::addColumn<bool>("selectAll");
    QTest::newRow("check none") << false;
    QTest::newRow("check all") << true;
}

void TestShredRun::checksChangedDuringRunAreFollowed()
{
    QFETCH(bool, selectAll);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // Four rows, all checked when listed.
    const QStringList files = ListNewFiles(dlg, "checks", 4, kBigFile);
    // Check all: rows 3 and 4 start unchecked and are picked up. Check none:
    // rows 3 and 4 are dropped before the run reaches them.
    if (selectAll) {
        // Only for check all: rows 2 and 3 (f3, f4) start unchecked.
        dlg.List().SetChecked(2, false);
        dlg.List().SetChecked(3, false);
    }
    WhenShredding(dlg, "f1", [&dlg, selectAll] {
        if (selectAll)
            dlg.OnSelectAll();
        else
            dlg.OnSelectNone();
    });
    dlg.OnStartShred();
    QVERIFY(!QFileInfo::exists(files[0]));
    QCOMPARE(QFileInfo::exists(files[1]), !selectAll);
    QCOMPARE(QFileInfo::exists(files[2]), !selectAll);
    QCOMPARE(QFileInfo::exists(files[3]), !selectAll);
    // Check none: only f1, already in progress, is shredded, 1 of 4. Check all: f2 to f4 follow, 4
    // of 4.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(4, selectAll ? 4 : 1));
}

void TestShredRun::rowAddedDuringRunStaysPending()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = MakeFiles("added", 2, kBigFile);
    const QString late = WriteFile(m_dir->filePath("late.txt"), "late");
    for (const QString& file : files)
        dlg.AddPathToList(QFile::encodeName(file));
    // Both additions happen while f1 is being shredded.
    WhenShredding(dlg, "f1", [&dlg, late] {
        dlg.OnDropFiles({QUrl::fromLocalFile(late)});
        dlg.OnAddShredPath(QFile::encodeName(late + "-handed")); // missing: a folder row, also behind the run
    });
    dlg.OnStartShred();
    // The total is 2 though the list ends with 4 rows: rows added during the run are left out of
    // it.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(2, 2));
    QCOMPARE(dlg.List().Count(), 4);
    QVERIFY(QFileInfo::exists(late));
    QCOMPARE(dlg.List().ImageOf(2), int(ShredList::ImagePending));
    // Row 2 is the dropped file: checked, pending, and its file still there.
    QVERIFY(dlg.List().IsChecked(2));
}

void TestShredRun::controlsDisabledOnlyDuringRun()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    const QStringList files = MakeFiles("controls", 1, kBigFile);
    dlg.AddPathToList(QFile::encodeName(files[0]));
    QList<int> disabled;
    QList<int> enabled;
    WhenShredding(dlg, "f1", [&] {
        // Sorts the eleven controls by state at the moment f1 is being shredded.
        for (int id : {IDC_WIPE_SETTINGS, IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_CLEAR_LIST, IDC_START_SHRED, IDC_EXIT,
                       IDC_SELECT_ALL, IDC_SELECT_NONE, IDC_TITLE_CLOSE, IDC_TITLE_MINIMIZE, IDC_FILE_LIST})
            (dlg.Control(id)->isEnabled() ? enabled : disabled) << id;
    });
    dlg.OnStartShred();
    // The first five are disabled, in the order they were visited; the other six stay enabled.
    QCOMPARE(disabled, (QList<int>{IDC_WIPE_SETTINGS, IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_CLEAR_LIST, IDC_START_SHRED}));
    QCOMPARE(enabled.size(), 6);
}

void TestShredRun::unreachableFilesAreNamedFirst_data()
{
    QTest::addColumn<bool>("copyOnWrite");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::newRow("copy-on-write, go on") << true << false << MessageBoxes::Answer::Yes;
    QTest::newRow("copy-on-write, stop") << true << false << MessageBoxes::Answer::No;
    QTest::newRow("remote, go on") << false << true << MessageBoxes::Answer::Yes;
    QTest::newRow("both, go on") << true << true << MessageBoxes::Answer::Yes;
    QTest::newRow("both, stop") << true << true << MessageBoxes::Answer::No;
    // The answer No is never used: without a forced kind no box is shown.
    QTest::newRow("in place: not asked") << false << false << MessageBoxes::Answer::No;
}

void TestShredRun::unreachableFilesAreNamedFirst()
{
    QFETCH(bool, copyOnWrite);
    QFETCH(bool, remote);
    QFETCH(MessageBoxes::Answer, answer);
    m_unreachableAnswer = answer;
    // Counted: checked rows that are regular files now. Not counted: an
    // unchecked file, an empty folder's row, a file gone since it was listed.
    const QStringList files = MakeFiles("reach", 4, 20000);
    const QString empty = m_dir->filePath("reach/empty");
    QVERIFY(QDir().mkpath(empty));
    const QString mountPoint = m_dir->filePath("remote");
    QVERIFY(QDir().mkpath(mountPoint));
    const QByteArray nativeMount = QFile::encodeName(mountPoint);
    // Only the remote rows need the tmpfs; without it far.txt lies on the temporary folder's file
    // system.
    if (remote && mount("ashgrind-test", nativeMount.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("mounting a tmpfs needs root");
    // Unmounts only what was mounted.
    const auto unmount = qScopeGuard([&] {
        if (remote)
            umount2(nativeMount.constData(), MNT_DETACH);
    });
    const QString far = WriteFile(mountPoint + QStringLiteral("/far.txt"), Pattern(100));
    // Makes the temporary folder's file system report as btrfs without a real btrfs.
    if (copyOnWrite)
        FileOps::ForceReach(DeviceOf(m_dir->path()), FileOps::ReachKind::CopyOnWrite, "btrfs");
    if (remote)
        FileOps::ForceReach(DeviceOf(mountPoint), FileOps::ReachKind::Network, "nfs4");

    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    for (const QString& path : files + QStringList{empty, far})
        dlg.AddPathToList(QFile::encodeName(path));
    // Row 2 is f3, unchecked; f4 is removed after listing, so it is gone.
    dlg.List().SetChecked(2, false);
    QVERIFY(QFile::remove(files[3]));
    const int rows = dlg.List().Count();
    QCOMPARE(rows, 6);
    dlg.OnStartShred();

    QStringList texts;
    for (const MessageBoxes::Shown& shown : m_shown)
        texts << shown.text;
    const QString gone = kGone + QStringLiteral("：1 个");
    if (!copyOnWrite && !remote) {
        // In place: f1, f2, the empty folder and far.txt are shredded, 4 of 6, with f4 gone.
        QCOMPARE(texts, QStringList({kConfirmShred, Summary(rows, 4, {gone})}));
        return;
    }
    // Each file system by its mount point; far.txt lies in the temporary
    // folder's own file system when nothing is mounted for it.
    const QString here = QStorageInfo(m_dir->path()).rootPath();
    QStringList paragraphs;
    if (copyOnWrite)
        paragraphs << CopyOnWriteParagraph(here, remote ? 2 : 3, QStringLiteral("btrfs"));
    if (remote)
        paragraphs << NetworkParagraph(mountPoint, 1, QStringLiteral("nfs4"));
    // Files named: f1 and f2 plus far.txt when it shares the forced file system, else 2 + 1 split
    // across both; remote alone names far.txt only.
    const QString box = UnreachableBox(paragraphs, copyOnWrite ? 3 : 1);
    QCOMPARE(m_shown.value(1).caption, QStringLiteral("操作确认"));
    QCOMPARE(m_shown.value(1).icon, MessageBoxes::Question);
    QCOMPARE(m_shown.value(1).buttons, MessageBoxes::YesNo);
    QCOMPARE(m_shown.value(1).defaultAnswer, MessageBoxes::Answer::No);
    if (answer == MessageBoxes::Answer::Yes) {
        // Only the files that were written over where they lie count as
        // shredded; the others are counted below, each row saying what it got.
        const QString onlyDeleted = kOnlyDeleted + QStringLiteral("：%1 个").arg(remote ? 2 : 3);
        const QString unconfirmed = kUnconfirmed + QStringLiteral("：1 个");
        QStringList lines;
        if (copyOnWrite)
            lines = remote ? QStringList{onlyDeleted, gone, unconfirmed} : QStringList{onlyDeleted, gone};
        else
            lines = QStringList{gone, unconfirmed};
        const int shredded = copyOnWrite ? 1 : 3; // the empty folder, and f1 and f2 written in place
        QCOMPARE(texts, QStringList({kConfirmShred, box, Summary(rows, shredded, lines)}));
        QVERIFY(!QFileInfo::exists(files[0]));
        QVERIFY(!QFileInfo::exists(far));
        const auto tip = [&dlg](int row) { return dlg.List().data(dlg.List().index(row, 0), Qt::ToolTipRole); };
        // Row 0 is f1; row 5 is far.txt.
        QCOMPARE(tip(0).toString(), copyOnWrite ? kOnlyDeleted : QStringLiteral("已粉碎"));
        QCOMPARE(tip(5).toString(), remote ? kUnconfirmed : kOnlyDeleted);
        QCOMPARE(dlg.List().ImageOf(0), int(ShredList::ImageShredded));
        return;
    }
    // No: nothing happened, nothing is reported, the dialog is as before.
    QCOMPARE(texts, QStringList({kConfirmShred, box}));
    QCOMPARE(ReadFile(files[0]), Pattern(20000, 'b'));
    QCOMPARE(ReadFile(files[1]), Pattern(20000, 'c'));
    QCOMPARE(ReadFile(far), Pattern(100));
    QVERIFY(QFileInfo::exists(empty));
    for (int row = 0; row < rows; ++row)
        QCOMPARE(dlg.List().ImageOf(row), int(ShredList::ImagePending));
    QVERIFY(!dlg.IsShredding());
    QVERIFY(!dlg.StopRequested());
    for (int id : {IDC_WIPE_SETTINGS, IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_CLEAR_LIST, IDC_START_SHRED})
        QVERIFY(dlg.Control(id)->isEnabled());
}

void TestShredRun::filesOnBtrfsAreNamedFirst()
{
    // On a real btrfs: a file written copy-on-write is named in the box and
    // only deleted, its contents left where they were; a NOCOW file (chattr
    // +C, inherited from its folder) is written in place and shredded.
    LoopImage image;
    QString why;
    // Builds and mounts a btrfs loop image; skipped with the reason given when that cannot be
    // done.
    if (!image.Make(m_dir->path(), QStringLiteral("btrfs"), 128, {QStringLiteral("-q"), QStringLiteral("-f")}, &why))
        QSKIP(qPrintable(why));
    const QString onBtrfs = WriteFile(image.MountPoint() + QStringLiteral("/b.txt"), Pattern(30000));
    const QString noCow = image.MountPoint() + QStringLiteral("/nocow");
    QVERIFY(QDir().mkpath(noCow));
    // chattr +C on the empty folder makes c.txt, created inside it afterwards, NOCOW.
    QCOMPARE(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+C"), noCow}), 0);
    const QString inPlace = WriteFile(noCow + QStringLiteral("/c.txt"), Pattern(30000));
    // here.txt lies on the temporary folder's own file system, off the image.
    const QString here = WriteFile(m_dir->filePath("here.txt"), Pattern(30000));

    AshgrindSettings settings;
    // One pass per file.
    settings.PassCount = 1;
    CAshgrindDlg dlg(settings);
    dlg.show();
    for (const QString& path : {onBtrfs, inPlace, here})
        dlg.AddPathToList(QFile::encodeName(path));
    m_unreachableAnswer = MessageBoxes::Answer::No;
    dlg.OnStartShred();
    // Only b.txt is named, one file under the image's mount point; c.txt is written in place and
    // is not named.
    const QString box = UnreachableBox({CopyOnWriteParagraph(image.MountPoint(), 1, QStringLiteral("btrfs"))}, 1);
    QCOMPARE(MessageBoxes::LastShown().text, box);
    QCOMPARE(ReadFile(onBtrfs), Pattern(30000));
    QCOMPARE(ReadFile(inPlace), Pattern(30000));
    QCOMPARE(ReadFile(here), Pattern(30000));

    // The copy-on-write file is only deleted: written, its old blocks would
    // stay anyway, and a shared one would only get new ones.
    QList<FileOps::Step> steps; // b.txt's row comes first: its steps end with the first removal
    // Records each step kind during the second run.
    FileOps::SetStepObserver([&steps](FileOps::Step step, const QByteArray&, const QByteArray&) { steps << step; });
    // Removes the observer at scope end so later tests see none.
    const auto stopObserving = qScopeGuard([] { FileOps::SetStepObserver({}); });
    m_unreachableAnswer = MessageBoxes::Answer::Yes;
    dlg.OnStartShred();
    // c.txt and here.txt shredded, 2 of 3; b.txt only deleted.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(3, 2, {kOnlyDeleted + QStringLiteral("：1 个")}));
    QCOMPARE(dlg.List().data(dlg.List().index(0, 0), Qt::ToolTipRole).toString(), kOnlyDeleted);
    QCOMPARE(dlg.List().data(dlg.List().index(1, 0), Qt::ToolTipRole).toString(), QStringLiteral("已粉碎"));
    QVERIFY(!QFileInfo::exists(onBtrfs));
    QVERIFY(!QFileInfo::exists(inPlace));
    QVERIFY(!QFileInfo::exists(here));
    // On btrfs the name goes without stand-ins: the removal may be the first step.
    const qsizetype removal = steps.indexOf(FileOps::Step::Remove);
    QVERIFY(removal >= 0);
    // Before b.txt's removal no write or truncate happened, so its blocks were not touched.
    QVERIFY(!steps.first(removal).contains(FileOps::Step::Write));
    QVERIFY(!steps.first(removal).contains(FileOps::Step::Truncate));
    // Exactly two truncations: c.txt and here.txt, none for b.txt.
    QCOMPARE(steps.count(FileOps::Step::Truncate), 2); // c.txt and here.txt
}

void TestShredRun::everyRowSaysWhatBecameOfIt()
{
    // Rows that go, a file held open, a file removed since it was listed, a
    // folder that keeps a file: each row's tooltip says it, and the summary
    // counts each reason below its sentence.
    const QStringList files = MakeFiles("reasons", 3, 30000);
    const QString folder = m_dir->filePath("reasons/kept");
    // The folder holds one file, so listing it adds inside.txt and kept as two rows.
    WriteFile(folder + "/inside.txt", Pattern(10));
    AshgrindSettings settings;
    settings.PassCount = 1;
    CAshgrindDlg dlg(settings);
    dlg.show();
    for (const QString& file : files)
        dlg.AddPathToList(QFile::encodeName(file));
    dlg.AddPathToList(QFile::encodeName(folder));
    QCOMPARE(dlg.List().Count(), 5); // f1, f2, f3, inside.txt, kept
    // Row 3 is inside.txt, unchecked, so kept cannot be emptied and removed.
    dlg.List().SetChecked(3, false);
    QVERIFY(QFile::remove(files[2]));
    QProcess holder;
    // The shell opens f2 on descriptor 3, prints ready, then execs sleep, which keeps the
    // descriptor open.
    holder.start("sh", {"-c", "exec 3<\"$1\"; echo ready; exec sleep 60", "sh", files[1]});
    QVERIFY(holder.waitForStarted());
    const auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    // Waits for "ready" so f2 is held before the run starts.
    QVERIFY(holder.waitForReadyRead(10000));

    dlg.OnStartShred();

    const QString inUse = QStringLiteral("正被其他程序使用，未作任何改动");
    const QString notEmpty = QStringLiteral("目录不为空");
    // Five rows, only f1 shredded; one line each for in use, gone and not empty, in the order
    // their rows come.
    QCOMPARE(MessageBoxes::LastShown().text,
             Summary(5, 1,
                     {inUse + QStringLiteral("：1 个"), kGone + QStringLiteral("：1 个"),
                      notEmpty + QStringLiteral("：1 个")}));
    // Row 3, unchecked, gets no note.
    const QStringList notes = {QStringLiteral("已粉碎"), inUse, kGone, QString(), notEmpty};
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(dlg.List().Note(row), notes[row]);
        const QModelIndex size = dlg.List().index(row, ShredList::SizeColumn);
        QCOMPARE(dlg.List().data(size, Qt::ToolTipRole).toString(), notes[row]);
    }
    // The held file is untouched and still shows its size.
    QCOMPARE(ReadFile(files[1]), Pattern(30000, 'c'));
    // 30000 bytes show as "30": 30000 / 1024 is about 29.3, so the KiB column rounds up.
    QCOMPARE(dlg.List().Text(1, ShredList::SizeColumn), QStringLiteral("30"));
}

void TestShredRun::shreddedRowNeverReachesANewFile()
{
    // The row of a shredded file stays and is handed on again by the next
    // run; meanwhile a new file took the name and the freed inode number.
    LoopImage image;
    QString why;
    // Builds and mounts an ext4 loop image, or skips.
    if (!image.Make(m_dir->path(), QStringLiteral("ext4"), 64, {QStringLiteral("-q"), QStringLiteral("-F")}, &why))
        QSKIP(qPrintable(why));
    const QString file = WriteFile(image.MountPoint() + QStringLiteral("/letter.txt"), Pattern(30000));
    const QByteArray native = QFile::encodeName(file);
    struct stat st;
    QCOMPARE(::stat(native.constData(), &st), 0);
    const ino_t inode = st.st_ino;
    AshgrindSettings settings;
    settings.PassCount = 1;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.AddPathToList(native);
    dlg.OnStartShred();
    QCOMPARE(MessageBoxes::LastShown().text, Summary(1, 1));
    QVERIFY(!QFileInfo::exists(file));

    ::sync();
    const QByteArray saved = Pattern(20000, 'n');
    QVERIFY(MakeFile(native, saved));
    QCOMPARE(::stat(native.constData(), &st), 0);
    // The new file has the shredded file's name and inode number, so name and inode alone cannot
    // tell it apart from the listed row.
    QCOMPARE(st.st_ino, inode);

    dlg.List().SetImage(0, ShredList::ImagePending); // so the run is not skipped for nothing pending
    dlg.OnStartShred();
    // The second run counts the row as gone and leaves the new contents as written.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(1, 0, {kGone + QStringLiteral("：1 个")}));
    QCOMPARE(ReadFile(file), saved);
}

void TestShredRun::otherNamesAreAskedAbout_data()
{
    // Where the file's second name is, and what is answered.
    QTest::addColumn<bool>("secondNameListed");
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::newRow("outside the list, No") << false << MessageBoxes::Answer::No;
    QTest::newRow("outside the list, Yes") << false << MessageBoxes::Answer::Yes;
    QTest::newRow("both names listed: not asked") << true << MessageBoxes::Answer::No;
}

void TestShredRun::otherNamesAreAskedAbout()
{
    QFETCH(bool, secondNameListed);
    QFETCH(MessageBoxes::Answer, answer);
    const QStringList files = MakeFiles("names", 2, 20000);
    const QString other = m_dir->filePath("names-elsewhere");
    // A second name for f1, outside the listed folder.
    QCOMPARE(::link(QFile::encodeName(files[0]).constData(), QFile::encodeName(other).constData()), 0);
    const QString otherNames = QStringLiteral(
        "选中的文件中有 1 个文件还有其他名称（硬链接），它们的内容也会被清除：粉碎会把这些文件的数据清零，"
        "通过列表之外的名称只能看到清零后的空文件，这些名称本身不会被删除。\n\n确定要继续吗？");
    int asked = 0;
    // Replaces the suite's answerer because IsUnreachableBox would also match this box; any other
    // Yes/No box gets Yes.
    MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& shown) {
        m_shown << shown;
        if (shown.text == otherNames) {
            ++asked;
            return answer;
        }
        return shown.buttons == MessageBoxes::YesNo ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::Ok;
    });
    // Restores the suite's answerer at scope end.
    const auto restore = qScopeGuard([this] { initTestCase(); });

    AshgrindSettings settings;
    settings.PassCount = 1;
    CAshgrindDlg dlg(settings);
    dlg.show();
    for (const QString& file : files)
        dlg.AddPathToList(QFile::encodeName(file));
    if (secondNameListed)
        dlg.AddPathToList(QFile::encodeName(other));
    dlg.OnStartShred();

    // Asked once when the second name is outside the list; never when both names are listed.
    QCOMPARE(asked, secondNameListed ? 0 : 1);
    if (!secondNameListed) {
        QCOMPARE(m_shown.value(1).text, otherNames);
        QCOMPARE(m_shown.value(1).defaultAnswer, MessageBoxes::Answer::No);
        QCOMPARE(m_shown.value(1).caption, QStringLiteral("操作确认"));
    }
    if (answer == MessageBoxes::Answer::No && !secondNameListed) {
        QCOMPARE(ReadFile(other), Pattern(20000, 'b'));
        QCOMPARE(ReadFile(files[1]), Pattern(20000, 'c'));
        // No leaves f1's content and f2 untouched and shows only two boxes: confirmation and this
        // question.
        QCOMPARE(m_shown.size(), 2); // no summary: nothing ran
        return;
    }
    QVERIFY(!QFileInfo::exists(files[0]));
    // Yes zeroes f1's data: the outside name stays but reads as an empty file. With both names
    // listed, both are removed.
    QCOMPARE(QFileInfo::exists(other), !secondNameListed);
    if (!secondNameListed)
        QCOMPARE(QFileInfo(other).size(), 0);
}

void TestShredRun::keysAfterTheConfirmationNeverChangeChecks_data()
{
    // A double press on the confirmation: the first answers it, the second
    // reaches the main window while the run goes on.
    QTest::addColumn<int>("key");
    QTest::newRow("Enter twice") << int(Qt::Key_Return);
    QTest::newRow("Space twice") << int(Qt::Key_Space);
}

void TestShredRun::keysAfterTheConfirmationNeverChangeChecks()
{
    QFETCH(int, key);
    AshgrindSettings settings;
    settings.PassCount = 1;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // Key clicks go to the active window.
    QApplication::setActiveWindow(&dlg);
    const QStringList files = ListNewFiles(dlg, "keys", 3, kBigFile);
    // Row 1 is f2; a stray key must not check it.
    dlg.List().SetChecked(1, false);
    QWidget* start = dlg.Control(IDC_START_SHRED);
    start->setFocus(Qt::TabFocusReason);
    // Only the confirmation is real here; the summary is answered once the
    // second key has gone in.
    MessageBoxes::SetAnswerer({});
    const auto restore = qScopeGuard([this] { initTestCase(); });
    QWidget* focusedAtSecondKey = nullptr;
    bool secondKeySent = false;
    // Fires inside the confirmation's modal loop: presses the key on its focus widget, answering
    // it.
    QTimer::singleShot(0, &dlg, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
        // At the run's first pump after the answer, sends the second key once to the dialog's
        // focus widget, then restores the answerer so the summary is answered.
        dlg.SetPumpHook([&] {
            if (secondKeySent)
                return;
            secondKeySent = true;
            // Where the window sends a key: its focus widget.
            focusedAtSecondKey = dlg.focusWidget();
            QTest::keyClick(focusedAtSecondKey ? focusedAtSecondKey : &dlg, Qt::Key(key));
            initTestCase(); // the summary box is answered
        });
    });
    // Opens the confirmation; the answer, the whole run and the summary all happen inside this
    // call.
    QTest::keyClick(start, Qt::Key(key));

    QVERIFY(secondKeySent);
    // The second key lands on the file list, where Enter or Space could toggle a row's check.
    QCOMPARE(focusedAtSecondKey, dlg.Control(IDC_FILE_LIST));
    QVERIFY(!dlg.List().IsChecked(1));
    QCOMPARE(ReadFile(files[1]), Pattern(kBigFile, 'c'));
    // Three rows, f1 and f3 shredded; f2 stayed unchecked and unchanged.
    QCOMPARE(MessageBoxes::LastShown().text, Summary(3, 2));
}

// Creates the QApplication and runs every test slot in order.
QTEST_MAIN(TestShredRun)
#include "tst_shredrun.moc"
