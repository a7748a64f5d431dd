// Writing a volume's free space after a run, on real file systems: the file
// has no name from start to end, the fill stops where an ordinary user's
// writes stop (the blocks kept for root stay free), on a full volume, or when
// stopped, and the space is free again at once; which volumes are offered
// follows from the rows' outcomes.
#include "common/AsOtherUser.h"
#include "common/LoopImage.h"
#include "common/TestFiles.h"
#include "platform/FileOps.h"
#include "platform/FreeSpaceFill.h"
#include "shred/FreeSpaceStep.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = ShredOutcome::Kind;

struct Space
{
    quint64 available = 0; // for an ordinary user
    quint64 free = 0;      // for root
};

Space SpaceOf(const QString& path)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return {};
    return {quint64(fs.f_bavail) * fs.f_frsize, quint64(fs.f_bfree) * fs.f_frsize};
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Waits up to a second for the space to be back (a freed file's blocks may
// be returned by the file system a moment after the close); the time taken.
qint64 WaitForSpace(const QString& path, quint64 atLeast)
{
    QElapsedTimer timer;
    timer.start();
    while (SpaceOf(path).available < atLeast && timer.elapsed() < 1000)
        QThread::msleep(10);
    return timer.elapsed();
}

// The step as a run would fill it: one row of folder, with the outcome given.
FreeSpaceStep StepFor(const QByteArray& file, Kind kind)
{
    ShredList list;
    ShredListFiller filler(list);
    filler.AddPathToList(file);
    FreeSpaceStep step;
    step.Note(list.Listed(0), ShredOutcome::Of(kind), 0, 0);
    return step;
}

} // namespace

class TestFreeSpace : public QObject
{
    Q_OBJECT

private slots:
    void fillsToTheEndWithoutAName_data();
    void fillsToTheEndWithoutAName();
    void stopReleasesAtOnce();
    void aKilledFillLeavesNothing();
    void anOrdinaryUserStopsAtTheReservedBlocks();
    void onlyVolumesWithCopiesAreOffered_data();
    void onlyVolumesWithCopiesAreOffered();
};

void TestFreeSpace::fillsToTheEndWithoutAName_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<int>("sizeMiB");
    QTest::addColumn<QString>("mountOptions");
    QTest::addColumn<bool>("journal"); // root's step zeroes ext4's journal
    // 5 % of the blocks kept for root, as mkfs.ext4 does by default.
    QTest::newRow("ext4") << "ext4" << QStringList{"-q", "-F", "-m", "5"} << 64 << QString() << true;
    QTest::newRow("ext4 data=journal") << "ext4" << QStringList{"-q", "-F", "-m", "5"} << 64 << "data=journal" << true;
    // btrfs tells only an estimate of its free space: the end is ENOSPC.
    QTest::newRow("btrfs") << "btrfs" << QStringList{"-q", "-f"} << 128 << QString() << false;
}

void TestFreeSpace::fillsToTheEndWithoutAName()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QFETCH(int, sizeMiB);
    QFETCH(QString, mountOptions);
    QFETCH(bool, journal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), type, sizeMiB, mkfsOptions, &why, mountOptions))
        QSKIP(qPrintable(why));
    const QString folder = image.MountPoint() + QStringLiteral("/d");
    QVERIFY(MakeDir(QFile::encodeName(folder)));
    QVERIFY(MakeFile(QFile::encodeName(folder + QStringLiteral("/kept.txt")), Pattern(5000)));
    const QStringList entriesBefore = EntriesOf(image.MountPoint()) + EntriesOf(folder);
    const Space before = SpaceOf(folder);
    QVERIFY(before.available > 0);

    const FreeSpaceStep step = StepFor(QFile::encodeName(folder + QStringLiteral("/kept.txt")), Kind::CopyInJournal);
    const QList<FreeSpaceStep::Volume> volumes = step.Volumes();
    QCOMPARE(volumes.size(), 1);
    QCOMPARE(volumes.at(0).mountPoint, QFile::encodeName(image.MountPoint()));
    QCOMPARE(volumes.at(0).fileSystem, type.toUtf8());
    QVERIFY(volumes.at(0).freeBytes > 0 && volumes.at(0).estimatedSeconds > 0);

    // Looked at while it writes: never a name, never the blocks kept for root.
    quint64 leastFree = before.free;
    QStringList entriesDuring;
    ShredHooks hooks;
    int pumps = 0;
    hooks.pump = [&] {
        if (++pumps % 16 == 0) {
            leastFree = std::min(leastFree, SpaceOf(folder).free);
            entriesDuring = EntriesOf(image.MountPoint()) + EntriesOf(folder);
        }
    };
    QList<int> progress;
    hooks.setProgress = [&progress](int position) { progress << position; };
    const QList<FreeSpaceStep::Filled> filled = step.Run(volumes, hooks);
    QCOMPARE(filled.size(), 1);
    QCOMPARE(filled.at(0).result, FreeSpaceStep::Result::Filled);
    QCOMPARE(entriesDuring, entriesBefore);
    QCOMPARE(EntriesOf(image.MountPoint()) + EntriesOf(folder), entriesBefore);
    // All it may write, and no more: what an ordinary user had free.
    QVERIFY2(filled.at(0).written <= before.available, qPrintable(QString::number(filled.at(0).written)));
    QVERIFY2(filled.at(0).written >= before.available / 10 * 8, qPrintable(QString::number(filled.at(0).written)));
    if (type == QLatin1String("ext4"))
        QVERIFY2(leastFree >= before.free - before.available,
                 qPrintable(QStringLiteral("%1 free for root at the least").arg(leastFree)));
    QVERIFY(progress.size() > 2);
    QCOMPARE(progress.last(), 0);
    QVERIFY(std::is_sorted(progress.begin() + 1, progress.end() - 1));
    // Free again at once.
    QVERIFY(WaitForSpace(folder, before.available / 10 * 9) < 1000);
    QCOMPARE(ReadFile(folder + QStringLiteral("/kept.txt")), Pattern(5000));
    // As root, where the kernel allows it (a loop device discards).
    QCOMPARE(filled.at(0).journalZeroed, journal);
    QVERIFY(filled.at(0).trimmed);
}

void TestFreeSpace::stopReleasesAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), QStringLiteral("ext4"), 64, {"-q", "-F"}, &why))
        QSKIP(qPrintable(why));
    const QString folder = image.MountPoint();
    QVERIFY(MakeFile(QFile::encodeName(folder + QStringLiteral("/f")), Pattern(100)));
    const Space before = SpaceOf(folder);
    const FreeSpaceStep step = StepFor(QFile::encodeName(folder + QStringLiteral("/f")), Kind::CopyInFreedBlocks);
    // Two volumes in the offer: the stop ends the first and skips the second.
    QList<FreeSpaceStep::Volume> volumes = step.Volumes();
    QCOMPARE(volumes.size(), 1);
    volumes << volumes.at(0);
    ShredHooks hooks;
    int pumps = 0;
    hooks.pump = [&pumps] { ++pumps; };
    hooks.stopRequested = [&pumps] { return pumps >= 5; };
    const QList<FreeSpaceStep::Filled> filled = step.Run(volumes, hooks);
    QCOMPARE(filled.size(), 2);
    QCOMPARE(filled.at(0).result, FreeSpaceStep::Result::Stopped);
    QCOMPARE(filled.at(0).written, 4 * FreeSpace::Fill::kPieceBytes);
    QCOMPARE(filled.at(1).result, FreeSpaceStep::Result::Stopped);
    QCOMPARE(filled.at(1).written, quint64(0));
    QVERIFY(WaitForSpace(folder, before.available) < 1000);
    QCOMPARE(EntriesOf(folder), QStringList({"f", "lost+found"}));
}

void TestFreeSpace::aKilledFillLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), QStringLiteral("ext4"), 64, {"-q", "-F"}, &why))
        QSKIP(qPrintable(why));
    const QString folder = image.MountPoint();
    const Space before = SpaceOf(folder);
    // A child writes part of the free space and is killed in the middle.
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const Fd where = FileOps::OpenFolder(QFile::encodeName(folder), FileOps::FolderUse::Reference);
        FreeSpace::Fill fill(where);
        for (int i = 0; i < 8; ++i)
            fill.WriteNext();
        fill.Finish();
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    QVERIFY(SpaceOf(folder).available < before.available);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QVERIFY(WaitForSpace(folder, before.available) < 1000);
    QCOMPARE(EntriesOf(folder), QStringList({"lost+found"}));
}

void TestFreeSpace::anOrdinaryUserStopsAtTheReservedBlocks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), QStringLiteral("ext4"), 64, {"-q", "-F", "-m", "10"}, &why))
        QSKIP(qPrintable(why));
    const QString folder = image.MountPoint() + QStringLiteral("/user");
    QVERIFY(MakeDir(QFile::encodeName(folder)));
    QVERIFY(GiveToOtherUser(QFile::encodeName(folder).constData()));
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const Space before = SpaceOf(folder);
    // The fill is limited to nothing else: the volume itself ends it.
    const int code = RunAsOtherUser([&] {
        const Fd where = FileOps::OpenFolder(QFile::encodeName(folder), FileOps::FolderUse::Reference);
        FreeSpace::Fill fill(where);
        if (!fill.IsOpen())
            return 1;
        FreeSpace::Fill::Step step = FreeSpace::Fill::Step::More;
        while (step == FreeSpace::Fill::Step::More)
            step = fill.WriteNext();
        if (step != FreeSpace::Fill::Step::Full)
            return 2;
        fill.Finish();
        // Root's blocks were not touched.
        if (SpaceOf(folder).free < before.free - before.available)
            return 3;
        return fill.Written() > before.available / 10 * 8 ? 0 : 4;
    });
    QCOMPARE(code, 0);
    QVERIFY(WaitForSpace(folder, before.available / 10 * 9) < 1000);
    QVERIFY(EntriesOf(folder).isEmpty());
}

void TestFreeSpace::onlyVolumesWithCopiesAreOffered_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("offered");
    QTest::newRow("shredded") << int(Kind::Shredded) << false;
    QTest::newRow("in use") << int(Kind::InUse) << false;
    QTest::newRow("only deleted (an overlay's lower layer)") << int(Kind::OnlyDeleted) << false;
    QTest::newRow("shared with a snapshot") << int(Kind::CopyShared) << false;
    QTest::newRow("freed blocks") << int(Kind::CopyInFreedBlocks) << true;
    QTest::newRow("journal") << int(Kind::CopyInJournal) << true;
    QTest::newRow("inline") << int(Kind::CopyInline) << true;
    QTest::newRow("log-structured") << int(Kind::OnlyDeletedFreeSpace) << true;
}

void TestFreeSpace::onlyVolumesWithCopiesAreOffered()
{
    QFETCH(int, kind);
    QFETCH(bool, offered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = WriteFile(dir.filePath(QStringLiteral("a/b.txt")), "x");
    QVERIFY(!file.isEmpty());
    const FreeSpaceStep step = StepFor(QFile::encodeName(file), Kind(kind));
    const QList<FreeSpaceStep::Volume> volumes = step.Volumes();
    QCOMPARE(volumes.size(), offered ? 1 : 0);
    if (offered) {
        // Its folder, and the folders above it, to make the file in.
        QVERIFY(volumes.at(0).folders.contains(QFile::encodeName(dir.path()) + "/a/"));
        QVERIFY(volumes.at(0).folders.contains(QFile::encodeName(dir.path()) + '/'));
    }
}

QTEST_GUILESS_MAIN(TestFreeSpace)
#include "tst_freespace.moc"
