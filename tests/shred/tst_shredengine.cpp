#include "common/EngineFile.h"
#include "common/RefusedSyscall.h"
#include "common/StepRecorder.h"
#include "platform/FileOps.h"
#include "platform/NameScrub.h"
#include "shred/EventPump.h"
#include "shred/FolderFlushes.h"
#include "shred/PassCount.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The unit the engine writes in; the tests choose sizes around its multiples (10240 bytes, going
// by the row names).
constexpr qint64 kBlock = qint64(SHRED_BLOCK_SIZE);
// 2^32 bytes, used to place offsets on both sides of the 32-bit boundary.
constexpr qint64 kFourGiB = qint64(1) << 32;

// Non-zero bytes that differ from block to block.
QByteArray Pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(1 + (i * 7 + i / kBlock) % 251);
    return bytes;
}

bool IsAllZero(const QByteArray& bytes)
{
    // An empty array counts as all zero.
    return bytes.count('\0') == bytes.size();
}

bool Exists(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

mode_t ModeOf(const QString& path)
{
    struct stat st;
    // Only the permission bits, or 0 when the entry is missing.
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes at the given position without truncating what is there.
bool WriteAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    // ReadWrite keeps the existing length and bytes, unlike the WriteOnly open in CreateFile,
    // which truncates.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

bool CreateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A path that cannot be read gives a marker that no test content equals, so the comparison
    // fails instead of matching an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// A second name of the same inode: what the engine wrote stays readable
// through it after the first name is deleted.
QString HardLink(const QString& path)
{
    const QString link = path + QStringLiteral(".link");
    // An empty string means the link could not be made; callers check isEmpty.
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0 ? link : QString();
}

// Records what the engine does to the window, in order: "show:<text>",
// "hide", "progress:<n>".
struct Recorder
{
    explicit Recorder(quint32 passes = kDefaultPassCount) : passCount(passes) {}

    quint32 passCount;
    QStringList events;
    QList<int> progress;
    int pumpCalls = 0;
    int pumpCallsWhileWriting = -1; // those before the status line was hidden
    bool stop = false;
    std::function<void()> pump;
    std::function<void(int)> onProgress;

    // The lambdas capture this, so the Recorder must outlive the ShredPath call. A temporary such
    // as Recorder(1).Hooks() lives to the end of the full expression that calls Shred, so it is
    // used in time.
    ShredHooks Hooks()
    {
        ShredHooks hooks;
        hooks.passCount = passCount;
        // Every call is counted before the optional pump runs, so pumpCalls counts engine turns
        // even when no pump is set.
        hooks.pump = [this] {
            ++pumpCalls;
            if (pump)
                pump();
        };
        // Reads stop afresh on each call, so a posted event or a progress callback that sets it is
        // seen at the next check.
        hooks.stopRequested = [this] { return stop; };
        hooks.showStatus = [this](const QString& text) { events << QStringLiteral("show:") + text; };
        hooks.hideStatus = [this] {
            events << QStringLiteral("hide");
            // Freezes the count when the status line hides, so pump calls made during removal are
            // not counted as writing.
            pumpCallsWhileWriting = pumpCalls;
        };
        hooks.setProgress = [this](int position) {
            events << QStringLiteral("progress:%1").arg(position);
            progress << position;
            if (onProgress)
                onProgress(position);
        };
        return hooks;
    }
};

// The last two events of every file the engine opened, whether the shred succeeded or not.
const QStringList kEndOfFile = {QStringLiteral("hide"), QStringLiteral("progress:0")};

// The names in a folder, sorted.
QStringList EntriesOf(const QString& folder)
{
    // Hidden entries are included and the names are sorted, so the result can be compared with a
    // fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Lists the path as a row would, then shreds what it names.
int Shred(const QString& path, const ShredHooks& hooks)
{
    // Resolving the path the way a row does means the engine is tested on the same paths the list
    // would hand it.
    return ShredPath(ResolveListedPath(QFile::encodeName(path)), hooks);
}

} // namespace

class TestShredEngine : public QObject
{
    Q_OBJECT

private slots:
    // The stand-in renames are checked on whatever file system the temporary
    // folder is on; which file systems get them is measured (NameScrubOf).
    void initTestCase() { FileOps::ForceNameScrub(FileOps::NameScrub::Renames); }

    void overwritesInPlaceThenDeletes_data();
    void overwritesInPlaceThenDeletes();
    void progressPositions_data();
    void progressPositions();
    void overwritesBeyondFourGiB();
    void failedWriteKeepsFile();
    void passCountZeroDeletesWithoutWriting();
    void readOnlyFileIsShredded();
    void fileHeldOpenElsewhereIsRefused_data();
    void fileHeldOpenElsewhereIsRefused();
    void folders_data();
    void folders();
    void pathWithBlanksIsUsedAsGiven_data();
    void pathWithBlanksIsUsedAsGiven();
    void missingPath();
    void stopBeforeBlock_data();
    void stopBeforeBlock();
    void stopBeforePass();
    void specialEntryIsRemovedItself_data();
    void specialEntryIsRemovedItself();
    void eachPassIsFlushedBeforeTheNext_data();
    void eachPassIsFlushedBeforeTheNext();
    void removalScrubsTheName_data();
    void removalScrubsTheName();
    void removalFallbacks_data();
    void removalFallbacks();
    void nameTakenOverBeforeRemovalIsLeftAlone();
    void runFlushesEachFolderOnceBeforeItGoes();
    void trailingSeparatorNamesTheEntry();
    void timeSlicedPump();
};

void TestShredEngine::overwritesInPlaceThenDeletes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("1 byte") << qint64(1);
    QTest::newRow("10239 bytes") << kBlock - 1;
    QTest::newRow("10240 bytes") << kBlock;
    QTest::newRow("10241 bytes") << kBlock + 1;
    QTest::newRow("3 blocks") << 3 * kBlock;
    QTest::newRow("3 blocks and 17 bytes") << 3 * kBlock + 17;
    QTest::newRow("100 blocks, one full stage") << 100 * kBlock;
    QTest::newRow("100 blocks and 1 byte") << 100 * kBlock + 1;
    QTest::newRow("250 blocks and 5 bytes, across stages") << 250 * kBlock + 5;
    // Past 32 MiB, a size the flushing test says a single pass flush covers.
    QTest::newRow("1000 blocks and 999 bytes, beyond the writeback lag") << 1000 * kBlock + 999;
    QTest::newRow("3300 blocks and 1 byte, past a flush inside the pass") << 3300 * kBlock + 1;
}

void TestShredEngine::overwritesInPlaceThenDeletes()
{
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name holds a blank and non-ASCII text; the status line must show it unchanged.
    const QString file = dir.filePath(QStringLiteral("机密 文件.bin"));
    QVERIFY(CreateFile(file, Pattern(size)));
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());

    Recorder rec;
    StepRecorder steps;
    // Reads the inode through the link just before the truncate step, after every pass has run.
    steps.ReadBeforeTruncate(link);
    QCOMPARE(Shred(file, rec.Hooks()), 1);

    QVERIFY(!Exists(file));
    // Every byte was zero before the file was cut to length 0 and removed.
    QCOMPARE(steps.contentBeforeTruncate.size(), size);
    QVERIFY(IsAllZero(steps.contentBeforeTruncate));
    // The link still names the inode, which is now cut to length 0.
    QCOMPARE(QFileInfo(link).size(), 0);
    QCOMPARE(EntriesOf(dir.path()), QStringList{QFileInfo(link).fileName()});
    QCOMPARE(rec.events.first(), QStringLiteral("show:正在粉碎: 机密 文件.bin"));
    // The status is shown once per file, not once per pass.
    QCOMPARE(rec.events.count(QStringLiteral("show:正在粉碎: 机密 文件.bin")), 1);
    // Each pass ends with a 100.
    QCOMPARE(rec.progress.count(100), int(kDefaultPassCount));
    QCOMPARE(rec.events.mid(rec.events.size() - 2), kEndOfFile);
    // One turn per block; removing the file may turn the loop a few more times.
    QCOMPARE(rec.pumpCallsWhileWriting, int(size / kBlock * kDefaultPassCount));
}

void TestShredEngine::progressPositions_data()
{
    QTest::addColumn<quint32>("passes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<int>>("expected");
    // Each whole block adds its share of the run to the start of its pass. With 7 passes of 3
    // blocks, pass 1 starts at 100/7, which is 14, and its blocks give 14+4, 14+9, 14+14 = 18, 23,
    // 28. A pass ends with 100, and the file ends with 0.
    QTest::newRow("7 passes, 3 blocks") << 7u << 3 * kBlock
                                        << QList<int>{4,   9,  14, 100, 18,  23, 28, 100, 32,  37, 42, 100, 46,  51, 56,
                                                      100, 61, 66, 71,  100, 75, 80, 85,  100, 89, 94, 99,  100, 0};
    // Here the 9-byte remainder adds no position: two per pass, 3 and 6 on top of each pass's
    // 100/16 share.
    QTest::newRow("16 passes, 2 blocks and a remainder")
        << 16u << 2 * kBlock + 9
        << QList<int>{3,   6,   100, 9,   12,  100, 15,  18,  100, 21,  24,  100, 28,  31,  100, 34,  37,
                      100, 40,  43,  100, 46,  49,  100, 53,  56,  100, 59,  62,  100, 65,  68,  100, 71,
                      74,  100, 78,  81,  100, 84,  87,  100, 90,  93,  100, 96,  99,  100, 0};
    QTest::newRow("3 passes, 10241 bytes") << 3u << kBlock + 1 << QList<int>{33, 100, 66, 100, 99, 100, 0};
    QTest::newRow("2 passes, empty file") << 2u << qint64(0) << QList<int>{100, 100, 0};
    QTest::newRow("1 pass, 10239 bytes") << 1u << kBlock - 1 << QList<int>{100, 0};
    // With no passes only the closing 0 is reported.
    QTest::newRow("no pass") << 0u << 3 * kBlock << QList<int>{0};
}

void TestShredEngine::progressPositions()
{
    QFETCH(quint32, passes);
    QFETCH(qint64, size);
    QFETCH(QList<int>, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    QVERIFY(CreateFile(file, Pattern(size)));

    Recorder rec(passes);
    QCOMPARE(Shred(file, rec.Hooks()), 1);

    QStringList events{QStringLiteral("show:正在粉碎: f")};
    // The final 0 is skipped here because kEndOfFile already holds it.
    for (int i = 0; i + 1 < expected.size(); ++i)
        events << QStringLiteral("progress:%1").arg(expected.at(i));
    events << kEndOfFile;
    QCOMPARE(rec.progress, expected);
    QCOMPARE(rec.events, events);
}

void TestShredEngine::overwritesBeyondFourGiB()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qint64 size = kFourGiB + 3 * kBlock + 77;
    // The file's full size plus 512 MiB of headroom must be free.
    if (QStorageInfo(dir.path()).bytesAvailable() < size + (qint64(512) << 20))
        QSKIP("Needs a little over 4 GiB of free space beside the temporary folder");
    const QString file = dir.filePath("big.bin");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size)); // sparse: only the marks below take space
    }
    // Each mark is given a non-zero byte 0xA5 on both sides of 2^32 and at the end, so a zero
    // found there afterwards was written by the engine.
    const QList<qint64> marks = {0, kFourGiB - 1, kFourGiB, kFourGiB + 1, kFourGiB + kBlock + 3, size - 77, size - 1};
    for (qint64 mark : marks)
        QVERIFY(WriteAt(file, mark, "\xA5"));
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());
    // A single pass keeps the run to one sweep of the file.
    const quint32 passes = 1;

    // Read through the second name just before the file is cut to length 0:
    // the marks, whole blocks around the 4 GiB mark, and the tail with the
    // remainder.
    QList<QByteArray> atMarks;
    QByteArray aroundFourGiB;
    QByteArray tail;
    qint64 sizeBeforeTruncate = -1;
    StepRecorder steps;
    // Everything is read at the truncate step, when all passes are done but the length is still
    // whole.
    steps.before = [&](FileOps::Step step, const QByteArray&) {
        if (step != FileOps::Step::Truncate)
            return;
        sizeBeforeTruncate = QFileInfo(link).size();
        for (qint64 mark : marks)
            atMarks << ReadThroughEngine(link, mark, 1);
        aroundFourGiB = ReadThroughEngine(link, kFourGiB - 2 * kBlock, 4 * kBlock);
        tail = ReadThroughEngine(link, size - 2 * kBlock, 2 * kBlock);
    };
    Recorder rec(passes);
    QCOMPARE(Shred(file, rec.Hooks()), 1);

    QVERIFY(!Exists(file));
    QCOMPARE(sizeBeforeTruncate, size);
    QCOMPARE(atMarks, QList<QByteArray>(marks.size(), QByteArray(1, '\0')));
    QCOMPARE(aroundFourGiB.size(), 4 * kBlock);
    QVERIFY(IsAllZero(aroundFourGiB));
    QCOMPARE(tail.size(), 2 * kBlock);
    QVERIFY(IsAllZero(tail));
    QCOMPARE(QFileInfo(link).size(), 0);
    // One position per block, rising to 100, then the pass's 100 and the final 0.
    QCOMPARE(rec.progress.size(), qsizetype(size / kBlock + 2));
    // The positions never go down; the closing 0 is left out of the check.
    QVERIFY(std::is_sorted(rec.progress.begin(), rec.progress.end() - 1));
    QCOMPARE(rec.progress.mid(rec.progress.size() - 3), QList<int>({100, 100, 0}));
}

void TestShredEngine::failedWriteKeepsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mountPoint = dir.filePath("small");
    QVERIFY(QDir(dir.path()).mkdir("small"));
    const QByteArray nativeMount = QFile::encodeName(mountPoint);
    // A 1 MiB tmpfs makes the writes run out of space; mounting it needs root, otherwise the test
    // skips.
    if (mount("ashgrind-test", nativeMount.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("Mounting a 1 MiB tmpfs needs root");
    const auto unmount = qScopeGuard([&] { umount2(nativeMount.constData(), MNT_DETACH); });

    // A sparse file three times the size of its file system: the overwrite
    // runs out of space in its first pass.
    const QString file = mountPoint + QStringLiteral("/sparse.bin");
    // A 3 MiB length with only the first block holding data, so the apparent size is three times
    // the file system's size.
    const qint64 size = 3 << 20;
    QVERIFY(CreateFile(file, Pattern(kBlock)));
    QVERIFY(QFile::resize(file, size));
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());

    Recorder rec;
    QCOMPARE(Shred(file, rec.Hooks()), 0);

    // The failed shred leaves the file under its own name and at its full length.
    QVERIFY(Exists(file));
    QCOMPARE(QFileInfo(file).size(), size);
    QCOMPARE(rec.events.first(), QStringLiteral("show:正在粉碎: sparse.bin"));
    QCOMPARE(rec.events.mid(rec.events.size() - 2), kEndOfFile);
    // No pass finished, so 100 was never reported.
    QVERIFY(!rec.progress.contains(100));
}

void TestShredEngine::passCountZeroDeletesWithoutWriting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    const QByteArray pattern = Pattern(3 * kBlock + 5);
    QVERIFY(CreateFile(file, pattern));
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());
    const quint32 passes = 0;

    Recorder rec(passes);
    StepRecorder steps;
    steps.ReadBeforeTruncate(link);
    QCOMPARE(Shred(file, rec.Hooks()), 1);

    QVERIFY(!Exists(file));
    // Nothing was written, so the pattern is still there when the file is cut.
    QCOMPARE(steps.contentBeforeTruncate, pattern);
    // No write or flush happens before the truncate.
    QCOMPARE(steps.Before(QStringLiteral("truncate")), QStringList());
    QCOMPARE(rec.events, QStringList({QStringLiteral("show:正在粉碎: f"), "hide", "progress:0"}));
    // No blocks are written, so the pump is never called before the status line hides.
    QCOMPARE(rec.pumpCallsWhileWriting, 0);
}

void TestShredEngine::readOnlyFileIsShredded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("ro");
    QVERIFY(CreateFile(file, Pattern(2 * kBlock + 1)));
    // The file is read-only for everyone, yet it is still overwritten and removed.
    QCOMPARE(chmod(QFile::encodeName(file).constData(), 0444), 0);
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());

    Recorder rec;
    StepRecorder steps;
    steps.ReadBeforeTruncate(link);
    QCOMPARE(Shred(file, rec.Hooks()), 1);

    QVERIFY(!Exists(file));
    QCOMPARE(steps.contentBeforeTruncate.size(), 2 * kBlock + 1);
    QVERIFY(IsAllZero(steps.contentBeforeTruncate));
    // The inode's mode went from 0444 to 0644 during the shred, and the link shows it afterwards.
    QCOMPARE(ModeOf(link), mode_t(0644));
}

void TestShredEngine::fileHeldOpenElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("othersFile");
    QTest::newRow("held for reading") << "3<" << 0644 << false;
    QTest::newRow("held for writing") << "3>>" << 0644 << false;
    QTest::newRow("held for reading, read-only file") << "3<" << 0444 << false;
    // The owner 65534 makes the file another user's; chown needs root, otherwise the test skips.
    QTest::newRow("held for reading, another user's 0400 file") << "3<" << 0400 << true;
}

void TestShredEngine::fileHeldOpenElsewhereIsRefused()
{
    QFETCH(QString, redirect);
    QFETCH(int, mode);
    QFETCH(bool, othersFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("held");
    const QByteArray pattern = Pattern(4 * kBlock + 3);
    QVERIFY(CreateFile(file, pattern));
    QCOMPARE(chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
    if (othersFile && chown(QFile::encodeName(file).constData(), 65534, 65534) != 0)
        QSKIP("giving a file to another user needs root");

    QProcess holder;
    // The shell opens the file on descriptor 3 with the given redirect ("3<" to read, "3>>" to
    // append), prints ready, and execs sleep, which inherits the descriptor. The path is passed as
    // $1 so its characters are not parsed by the shell.
    holder.start("sh", {"-c", QStringLiteral("exec %1\"$1\"; echo ready; exec sleep 60").arg(redirect), "sh", file});
    QVERIFY(holder.waitForStarted());
    const auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    // The test waits for "ready" so the descriptor is surely open before the shred starts.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll(), QByteArray("ready\n"));

    Recorder rec;
    ShredOutcome outcome;
    // The optional outcome gives the reason for the 0.
    QCOMPARE(ShredPath(ResolveListedPath(QFile::encodeName(file)), rec.Hooks(), &outcome), 0);

    // Refused before anything changed: content, length and mode.
    QCOMPARE(outcome.kind, ShredOutcome::Kind::InUse);
    QVERIFY(Exists(file));
    QCOMPARE(ReadAll(file), pattern);
    QCOMPARE(ModeOf(file), mode_t(mode));
    // Only kEndOfFile appears: the status line was never shown and no pass began.
    QCOMPARE(rec.events, kEndOfFile);

    // Once the other process lets go, the same file is shredded.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(Shred(file, Recorder(1).Hooks()), 1);
    QVERIFY(!Exists(file));
}

void TestShredEngine::folders_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    // The expected column is Shred's return value: 1 when the folder is removed, 0 when it is
    // refused.
    QTest::newRow("empty") << "" << 0755 << 1;
    QTest::newRow("empty, read-only") << "" << 0555 << 1;
    QTest::newRow("holds a file") << "file" << 0755 << 0;
    QTest::newRow("holds a file, read-only") << "file" << 0555 << 0;
    QTest::newRow("holds a hidden file") << ".hidden" << 0755 << 0;
    QTest::newRow("holds an empty folder") << "sub/" << 0755 << 0;
}

void TestShredEngine::folders()
{
    QFETCH(QString, content);
    QFETCH(int, mode);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("folder");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString inside = folder + QLatin1Char('/') + content;
    if (content.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkdir(inside));
    else if (!content.isEmpty())
        QVERIFY(CreateFile(inside, Pattern(100)));
    // The mode is set after the folder is filled, so a read-only folder still holds its content.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);

    Recorder rec;
    StepRecorder steps;
    QCOMPARE(Shred(folder, rec.Hooks()), expected);

    // What stays, stays under its own name and mode, never renamed on the
    // way: a folder that still holds anything is refused before any change.
    if (expected == 0)
        QCOMPARE(steps.steps, QStringList());
    QCOMPARE(EntriesOf(dir.path()), expected == 0 ? QStringList{"folder"} : QStringList());
    if (expected == 0)
        QCOMPARE(ModeOf(folder), mode_t(mode));
    if (!content.isEmpty())
        QVERIFY(Exists(inside));
    // Folders never open a status line or report progress.
    QVERIFY(rec.events.isEmpty());
}

void TestShredEngine::pathWithBlanksIsUsedAsGiven_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file, blanks both sides") << "  "
                                             << " " << false;
    QTest::newRow("file, trailing tab") << ""
                                        << "\t" << false;
    QTest::newRow("folder, blanks both sides") << " "
                                               << "  " << true;
}

void TestShredEngine::pathWithBlanksIsUsedAsGiven()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("x");
    const QByteArray pattern = Pattern(kBlock + 1);
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir("x"));
    else
        QVERIFY(CreateFile(path, pattern));
    const QString given = prefix + path + suffix;

    Recorder rec;
    // The blanks stay part of the path, which then names nothing: the result is 0 and x is left
    // alone.
    QCOMPARE(Shred(given, rec.Hooks()), 0);

    QVERIFY(Exists(path));
    if (!folder)
        QCOMPARE(ReadAll(path), pattern);
    QVERIFY(!rec.events.contains(QStringLiteral("show:正在粉碎: x")));
}

void TestShredEngine::missingPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Recorder rec;
    // Both a missing entry and an empty path give 0 without showing anything.
    QCOMPARE(Shred(dir.filePath("nothing"), rec.Hooks()), 0);
    QCOMPARE(Shred(QString(), rec.Hooks()), 0);
    QVERIFY(rec.events.isEmpty());
}

void TestShredEngine::stopBeforeBlock_data()
{
    // Three passes; before the stopped pass starts the file is filled with the
    // pattern again, so exactly what that pass wrote shows.
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("stopPass");
    QTest::addColumn<int>("stopBlock");
    QTest::newRow("pass 0, block 5") << 12 << 0 << 5;
    QTest::newRow("pass 2, block 5") << 12 << 2 << 5;
    QTest::newRow("pass 2, the last block") << 12 << 2 << 11;
    QTest::newRow("pass 1, block 0") << 12 << 1 << 0;
    QTest::newRow("pass 0, block 0") << 12 << 0 << 0;
    QTest::newRow("pass 0, block 150, after a full stage") << 250 << 0 << 150;
    QTest::newRow("pass 1, block 100, on a stage boundary") << 250 << 1 << 100;
}

void TestShredEngine::stopBeforeBlock()
{
    QFETCH(int, blocks);
    QFETCH(int, stopPass);
    QFETCH(int, stopBlock);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    // The 333 extra bytes form a partial block at the end of the file.
    const qint64 size = blocks * kBlock + 333;
    const QByteArray pattern = Pattern(size);
    QVERIFY(CreateFile(file, pattern));
    const QString link = HardLink(file);
    QVERIFY(!link.isEmpty());
    const quint32 passes = 3;

    // The stop comes from a handler the pump runs, as the exit command would.
    Recorder rec(passes);
    // TimeSlicedPump(0) runs pending events on every call, as timeSlicedPump checks, so a posted
    // stop is seen at the next block.
    rec.pump = TimeSlicedPump(0);
    QObject context;
    const auto requestStop = [&] {
        // Posting the stop, rather than setting it directly, means it takes effect only when a
        // pump runs the event.
        QMetaObject::invokeMethod(
            &context, [&] { rec.stop = true; }, Qt::QueuedConnection);
    };
    // Progress calls per pass: one per block and the 100 at its end. The stop
    // is posted at the call before the block it is to prevent.
    const int perPass = blocks + 1;
    const int endOfPreviousPass = stopPass * perPass - 1;
    // With 12 blocks each pass makes 13 calls. For pass 2, block 5, the trigger is 2*13 + 5 - 1 =
    // 30: index 26 is block 0 of pass 2, so index 30 follows block 4. For block 0 the trigger is
    // the 100 that ends the previous pass; for pass 0 that is -1.
    const int trigger = stopBlock > 0 ? stopPass * perPass + stopBlock - 1 : endOfPreviousPass;
    // Starts true for pass 0, where there is nothing to refill.
    bool refilled = true;
    rec.onProgress = [&](int) {
        const int index = rec.progress.size() - 1;
        if (index == endOfPreviousPass)
            refilled = WriteThroughEngine(link, 0, pattern);
        if (index == trigger)
            requestStop();
    };
    // A trigger of -1 has no progress call to hang on, so the stop is posted before the shred
    // starts.
    if (trigger < 0)
        requestStop();

    StepRecorder steps;
    QCOMPARE(Shred(file, rec.Hooks()), 0);

    // Given up part way: under its own name, its length kept.
    QVERIFY(refilled);
    QCOMPARE(EntriesOf(dir.path()), QStringList({"f", "f.link"}));
    // A stopped file is never cut.
    QVERIFY(!steps.steps.contains(QStringLiteral("truncate")));
    const QByteArray after = ReadAll(link);
    QCOMPARE(after.size(), size);
    QVERIFY(IsAllZero(after.left(stopBlock * kBlock)));
    // Zeros reach exactly up to the block that was prevented; from there on the pattern is
    // untouched.
    QVERIFY(after.mid(stopBlock * kBlock) == pattern.mid(stopBlock * kBlock));
    QCOMPARE(rec.progress.size(), trigger + 2); // nothing after the stop but the final 0
    QCOMPARE(rec.events.mid(rec.events.size() - 2), kEndOfFile);
}

void TestShredEngine::stopBeforePass()
{
    // No blocks, so the pump never runs: only the check before each pass can stop.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    QVERIFY(CreateFile(file, Pattern(kBlock - 1)));
    const quint32 passes = 3;
    Recorder rec(passes);
    rec.onProgress = [&](int position) {
        if (position == 100)
            rec.stop = true;
    };

    QCOMPARE(Shred(file, rec.Hooks()), 0);

    QVERIFY(Exists(file));
    QCOMPARE(rec.progress, QList<int>({100, 0}));
    QCOMPARE(rec.pumpCalls, 0);
}

void TestShredEngine::specialEntryIsRemovedItself_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside") << "link-file";
    QTest::newRow("link to a folder outside") << "link-folder";
    QTest::newRow("dangling link") << "link-dangling";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("socket") << "socket";
    QTest::newRow("character device") << "device";
}

void TestShredEngine::specialEntryIsRemovedItself()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    const QString target = outside.filePath("target");
    const QByteArray pattern = Pattern(3 * kBlock + 1);
    QVERIFY(CreateFile(target, pattern));
    // The target is made read-only so that its content and mode can be shown unchanged afterwards.
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0444), 0);
    const QString targetFolder = outside.filePath("folder");
    QVERIFY(QDir(outside.path()).mkdir("folder"));
    QVERIFY(CreateFile(targetFolder + "/inside", pattern));

    const QString entry = dir.filePath("entry");
    const QByteArray native = QFile::encodeName(entry);
    if (kind == "link-file") {
        QCOMPARE(symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    } else if (kind == "link-folder") {
        QCOMPARE(symlink(QFile::encodeName(targetFolder).constData(), native.constData()), 0);
    } else if (kind == "link-dangling") {
        QCOMPARE(symlink(QFile::encodeName(outside.filePath("none")).constData(), native.constData()), 0);
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(native.constData(), 0666), 0);
    } else if (kind == "socket") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address is zero-initialised and the name is shorter than sun_path, so the copied name
        // stays terminated.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, native.constData(), native.size());
        // bind creates the socket's entry in the folder; closing the descriptor leaves the entry
        // behind.
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    } else if (kind == "device") {
        // Making a character device node needs root; otherwise the test skips.
        if (mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("Making a device node needs root");
    }
    QVERIFY(Exists(entry));

    Recorder rec;
    QCOMPARE(Shred(entry, rec.Hooks()), 1);

    QCOMPARE(EntriesOf(dir.path()), QStringList());
    QVERIFY(rec.events.isEmpty()); // never opened: nothing shown, nothing written
    // The link target, its mode and the folder the other link points at are all left as they were.
    QCOMPARE(ReadAll(target), pattern);
    QCOMPARE(ModeOf(target), mode_t(0444));
    QCOMPARE(ReadAll(targetFolder + "/inside"), pattern);
}

void TestShredEngine::eachPassIsFlushedBeforeTheNext_data()
{
    // Up to 32 MiB a pass is one flush; the writes of a pass are its stages.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("writesPerPass");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("1 byte") << qint64(1) << 1;
    QTest::newRow("3 blocks") << 3 * kBlock << 1;
    // With stages of 100 blocks (the name of a size in overwritesInPlaceThenDeletes), 250 blocks
    // and 5 bytes split into 100, 100 and 50 blocks plus the rest, which is three writes.
    QTest::newRow("250 blocks and 5 bytes, three stages") << 250 * kBlock + 5 << 3;
}

void TestShredEngine::eachPassIsFlushedBeforeTheNext()
{
    QFETCH(qint64, size);
    QFETCH(int, writesPerPass);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    QVERIFY(CreateFile(file, Pattern(size)));
    const quint32 passes = 3;

    StepRecorder steps;
    QCOMPARE(Shred(file, Recorder(passes).Hooks()), 1);

    // Every pass reaches the device before the next one starts, and the last
    // one before the file is cut and removed.
    QStringList pass(writesPerPass, QStringLiteral("write"));
    pass << QStringLiteral("flush");
    // Three passes of the same shape, with nothing else before the cut.
    QCOMPARE(steps.Before(QStringLiteral("truncate")), pass + pass + pass);
}

void TestShredEngine::removalScrubsTheName_data()
{
    // Each kind of entry, named "机密.txt" (10 bytes), in a folder that already
    // holds "0000000000" and "0", and the steps of its removal: free names of
    // its own length and then shorter, the taken ones passed over.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    // Every attempt is recorded, taken or not. The ten zeros are taken, so 0000000001 is used
    // next; then come zeros of lengths 9 down to 1. "0" is taken too, so the name ends as "1",
    // which is removed before the folder is flushed.
    QStringList scrub = {"rename:机密.txt>0000000000", "rename:机密.txt>0000000001", "rename:0000000001>000000000"};
    for (int length = 8; length >= 1; --length)
        scrub << QStringLiteral("rename:%1>%2").arg(QString(length + 1, '0'), QString(length, '0'));
    scrub << "rename:00>1"
          << "remove:1"
          << "flush-folder";
    // A file is cut before its name is scrubbed; a folder or a link is not.
    QTest::newRow("file") << "file" << QStringList{"truncate"} + scrub;
    QTest::newRow("empty folder") << "folder" << scrub;
    QTest::newRow("link") << "link" << scrub;
}

void TestShredEngine::removalScrubsTheName()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString entry = dir.filePath(QStringLiteral("机密.txt"));
    if (kind == "file")
        QVERIFY(CreateFile(entry, Pattern(kBlock + 1)));
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("机密.txt")));
    else
        QCOMPARE(symlink("elsewhere", QFile::encodeName(entry).constData()), 0);
    QVERIFY(CreateFile(dir.filePath("0000000000"), "keep"));
    QVERIFY(CreateFile(dir.filePath("0"), "keep"));
    const quint32 passes = 1;

    StepRecorder steps;
    QCOMPARE(Shred(entry, Recorder(passes).Hooks()), 1);

    // For a file only the steps from the truncate on are compared, since the passes come before
    // them.
    QCOMPARE(kind == "file" ? steps.From(QStringLiteral("truncate")) : steps.steps, expected);
    // The two names that were already taken keep their own content.
    QCOMPARE(EntriesOf(dir.path()), QStringList({"0", "0000000000"}));
    QCOMPARE(ReadAll(dir.filePath("0")), QByteArray("keep"));
    QCOMPARE(ReadAll(dir.filePath("0000000000")), QByteArray("keep"));
}

void TestShredEngine::removalFallbacks_data()
{
    // The kernel refuses one call for the whole removal: what is left, and
    // under which name.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<long>("refused");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("ownNameTaken"); // someone takes the name while it is renamed
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("left");
    // With renaming refused the name cannot be scrubbed, yet the entry is still removed.
    QTest::newRow("file, no renames: removed all the same")
        << "file" << long(SYS_renameat2) << EINVAL << false << 1 << QStringList();
    QTest::newRow("folder, no renames: removed all the same")
        << "folder" << long(SYS_renameat2) << EINVAL << false << 1 << QStringList();
    // When the removal is refused, the entry is renamed back to its own name and the result is 0.
    QTest::newRow("file that cannot be removed: back under its own name")
        << "file" << long(SYS_unlinkat) << EPERM << false << 0 << QStringList{"secret.txt"};
    QTest::newRow("folder that cannot be removed: back under its own name")
        << "folder" << long(SYS_unlinkat) << EBUSY << false << 0 << QStringList{"secret.txt"};
    QTest::newRow("file that cannot be removed, its name taken: under the last stand-in")
        << "file" << long(SYS_unlinkat) << EPERM << true << 0 << QStringList{"0", "secret.txt"};
}

void TestShredEngine::removalFallbacks()
{
    QFETCH(QString, kind);
    QFETCH(long, refused);
    QFETCH(int, error);
    QFETCH(bool, ownNameTaken);
    QFETCH(int, expected);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString entry = dir.filePath(QStringLiteral("secret.txt"));
    if (kind == "file")
        QVERIFY(CreateFile(entry, Pattern(kBlock + 1)));
    else
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("secret.txt")));
    const quint32 passes = 1;
    StepRecorder steps;
    if (ownNameTaken) {
        steps.before = [&](FileOps::Step step, const QByteArray&) {
            // The other file is created at the remove step, after every rename, so the way back to
            // the own name is blocked.
            if (step == FileOps::Step::Remove)
                CreateFile(entry, "another");
        };
    }

    // The chosen system call fails with the given error for the whole of the lambda's run.
    const int result = RunWithSyscallRefused(refused, error, [&] { return Shred(entry, Recorder(passes).Hooks()); });

    QCOMPARE(result, expected);
    QCOMPARE(EntriesOf(dir.path()), left);
    if (ownNameTaken)
        QCOMPARE(ReadAll(entry), QByteArray("another"));
    else if (expected == 0 && kind == "file")
        QCOMPARE(QFileInfo(entry).size(), 0); // cut before the removal was tried
}

void TestShredEngine::nameTakenOverBeforeRemovalIsLeftAlone()
{
    // Just before the removal another program moves the entry away and puts
    // its own file under the stand-in name: that file is neither removed nor
    // renamed, and nothing is renamed over anything.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("secret.txt"));
    QVERIFY(CreateFile(file, Pattern(kBlock)));
    const quint32 passes = 1;
    StepRecorder steps;
    steps.before = [&](FileOps::Step step, const QByteArray& name) {
        if (step == FileOps::Step::Remove && name == "0") {
            QFile::rename(dir.filePath("0"), dir.filePath("moved"));
            CreateFile(dir.filePath("0"), "theirs");
        }
    };

    // The removal misses the shredded file, so the result is 0.
    QCOMPARE(Shred(file, Recorder(passes).Hooks()), 0);

    QCOMPARE(EntriesOf(dir.path()), QStringList({"0", "moved"}));
    QCOMPARE(ReadAll(dir.filePath("0")), QByteArray("theirs"));
    // The moved file is the shredded one, already cut to length 0.
    QCOMPARE(QFileInfo(dir.filePath("moved")).size(), 0);
    // The renaming back is refused (the stand-in is theirs now); the folder is
    // flushed as after any removal tried.
    QCOMPARE(steps.From(QStringLiteral("remove:0")), QStringList({"remove:0", "rename:0>secret.txt", "flush-folder"}));
}

void TestShredEngine::runFlushesEachFolderOnceBeforeItGoes()
{
    // A run's rows share the folders' flushes: a folder is flushed when the
    // run goes on to another folder, so before it is itself removed, and the
    // last one when the run ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    QVERIFY(QDir().mkpath(top + QStringLiteral("/sub")));
    for (const QString& file : {QStringLiteral("/a.txt"), QStringLiteral("/b.txt"), QStringLiteral("/sub/c.txt")})
        QVERIFY(CreateFile(top + file, Pattern(100)));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(QFile::encodeName(top)), 1);
    // Five rows: the three files, sub and top.
    QCOMPARE(list.Count(), 5);
    const quint32 passes = 1;

    StepRecorder steps;
    int switches = 0;
    {
        // Scoped so that its destructor flushes the last folder: the count goes from switches - 1
        // inside the block to switches after it.
        FolderFlushes flushes;
        ShredHooks hooks;
        hooks.passCount = passes;
        hooks.folderFlushes = &flushes;
        for (int row = 0; row < list.Count(); ++row) {
            // A switch is counted for the first row and for each row whose folder differs from the
            // previous row's.
            switches += row == 0 || list.Listed(row).folder != list.Listed(row - 1).folder;
            QCOMPARE(ShredPath(list.Listed(row), hooks), 1);
        }
        QCOMPARE(steps.steps.count(QStringLiteral("flush-folder")), switches - 1);
    }
    QCOMPARE(steps.steps.count(QStringLiteral("flush-folder")), switches);
    QVERIFY(!QFileInfo::exists(top));
    // The folder left last is on the disk, without its entries, before the
    // first step of its own removal.
    for (const QString& folder : {QStringLiteral("sub"), QStringLiteral("top")}) {
        // The rename to zeros of the same length, for example "top>000", is the first step of the
        // folder's own removal.
        const QStringList before =
            steps.Before(QStringLiteral("rename:%1>%2").arg(folder, QString(folder.size(), u'0')));
        QVERIFY2(!before.isEmpty() && before.last() == QStringLiteral("flush-folder"), qPrintable(folder));
    }
}

void TestShredEngine::trailingSeparatorNamesTheEntry()
{
    // "name/" is what shell completion types for a folder: the entry itself is
    // meant. A link stays the link; the kernel would otherwise resolve it, even
    // for lstat and O_NOFOLLOW.
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    QVERIFY(CreateFile(outside.filePath("inside"), "keep"));
    // outside is made read-only, and the mode is checked afterwards to show it was left alone; the
    // guard restores it at exit so QTemporaryDir can delete it.
    QCOMPARE(chmod(QFile::encodeName(outside.path()).constData(), 0555), 0);
    const auto restore = qScopeGuard([&] { chmod(QFile::encodeName(outside.path()).constData(), 0755); });
    const QString link = dir.filePath("ld");
    QCOMPARE(symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(link).constData()), 0);
    const QString folder = dir.filePath("d");
    QVERIFY(QDir(dir.path()).mkdir("d"));

    // Looked up with a trailing separator, the link gives Missing instead of the folder it points
    // at.
    QCOMPARE(FileOps::Lookup(QFile::encodeName(link + "/")), FileOps::EntryKind::Missing);
    // A real folder with a trailing separator is still found as a folder.
    QCOMPARE(FileOps::Lookup(QFile::encodeName(dir.path() + "/")), FileOps::EntryKind::Folder);

    // A doubled separator also names the link itself.
    QCOMPARE(Shred(link + "//", Recorder().Hooks()), 1);
    QCOMPARE(Shred(folder + "/", Recorder().Hooks()), 1);

    QVERIFY(!Exists(link));
    QVERIFY(!Exists(folder));
    QCOMPARE(ModeOf(outside.path()), mode_t(0555));
    QCOMPARE(ReadAll(outside.filePath("inside")), QByteArray("keep"));
}

void TestShredEngine::timeSlicedPump()
{
    QObject context;
    int runs = 0;
    const auto post = [&] {
        QMetaObject::invokeMethod(
            &context, [&] { ++runs; }, Qt::QueuedConnection);
    };

    // The argument is the interval in milliseconds; with 0, every call runs the events waiting.
    TimeSlicedPump everyCall(0);
    post();
    everyCall();
    QCOMPARE(runs, 1);
    post();
    everyCall();
    QCOMPARE(runs, 2);

    TimeSlicedPump sliced(60000);
    post();
    // The first call always runs the events waiting, whatever the interval.
    sliced(); // the first call runs
    QCOMPARE(runs, 3);
    post();
    sliced(); // within its interval: nothing runs
    QCOMPARE(runs, 3);
    // The event the sliced pump passed over is still queued and runs here.
    QCoreApplication::processEvents();
    QCOMPARE(runs, 4);

    TimeSlicedPump brief(20);
    post();
    brief();
    QCOMPARE(runs, 5);
    post();
    // 30 ms is longer than the 20 ms interval, so the next call runs the events again.
    QThread::msleep(30);
    brief(); // the interval is over
    QCOMPARE(runs, 6);
}

QTEST_GUILESS_MAIN(TestShredEngine)
#include "tst_shredengine.moc"
