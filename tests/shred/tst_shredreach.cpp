// Whether overwriting reaches a file's old contents is judged per file, on
// real file systems: copy-on-write unless NOCOW, journalled data, an overlay's
// layers, FUSE on a block device. A file out of reach is only deleted, never
// written; a read-only mount refuses its files before anything changes; and
// names are scrubbed on drivers that take no RENAME_NOREPLACE.
#include "common/LoopImage.h"
#include "common/OnePass.h"
#include "common/PrivateMounts.h"
#include "common/TestFiles.h"
#include "common/TreeSnapshot.h"
#include "platform/FileOps.h"
#include "platform/FileReach.h"
#include "shred/OverwriteReach.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Kind = ShredOutcome::Kind;
using FileOps::ReachKind;

bool Chattr(const QByteArray& path, const QString& flag)
{
    return QProcess::execute(QStringLiteral("chattr"), {flag, QFile::decodeName(path)}) == 0;
}

// The verdict on one listed file.
FileOps::Reach ReachOfListed(const ListedPath& listed)
{
    const Fd folder = FileOps::OpenFolder(listed.dir, FileOps::FolderUse::Reference);
    return FileOps::ReachOf(folder, listed.name, listed.entry);
}

// Shreds one listed path and tells whether any byte of it was written or cut.
ShredOutcome ShredWatching(const ListedPath& listed, bool* written)
{
    *written = false;
    FileOps::SetStepObserver([written](FileOps::Step step, const QByteArray&, const QByteArray&) {
        if (step == FileOps::Step::Write || step == FileOps::Step::Truncate)
            *written = true;
    });
    const auto stop = qScopeGuard([] { FileOps::SetStepObserver({}); });
    ShredOutcome outcome;
    ShredPath(listed, OnePass(), &outcome);
    return outcome;
}

} // namespace

class TestShredReach : public QObject
{
    Q_OBJECT

private slots:

    void judgedPerFile_data();
    void judgedPerFile();
    void btrfsPassesLandAfterCommits_data();
    void btrfsPassesLandAfterCommits();
    void overlayLowerLayerIsOnlyDeleted();
    void overlayRootSeenFromInside_data();
    void overlayRootSeenFromInside();
    void fuseNotOnABlockDeviceIsNamedFirst();
    void readOnlyMountsRefuseBeforeAnything_data();
    void readOnlyMountsRefuseBeforeAnything();
    void renamesWithoutNoReplaceNeverReplace_data();
    void renamesWithoutNoReplaceNeverReplace();
    void mountInfoIsReadAsTheKernelWritesIt();
};

void TestShredReach::judgedPerFile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<QString>("mountOptions");
    QTest::addColumn<QString>("folderFlag"); // chattr on the folder before the file is made
    QTest::addColumn<QString>("fileFlag");   // chattr on the file once written
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<int>("outcome"); // after one pass
    const QStringList ext4{"-q", "-F"};
    const QStringList btrfs{"-q", "-f"};
    const auto row = [](const char* tag, const char* type, const QStringList& mkfsOptions, const char* mountOptions,
                        const char* folderFlag, const char* fileFlag, ReachKind kind, const char* fileSystem,
                        Kind outcome) {
        QTest::newRow(tag) << QString::fromUtf8(type) << mkfsOptions << QString::fromUtf8(mountOptions)
                           << QString::fromUtf8(folderFlag) << QString::fromUtf8(fileFlag) << int(kind)
                           << QString::fromUtf8(fileSystem) << int(outcome);
    };
    row("ext4", "ext4", ext4, "", "", "", ReachKind::InPlace, "ext4", Kind::Shredded);
    // Written in place; the journal keeps the copy made when it was written.
    row("ext4 data=journal", "ext4", ext4, "data=journal", "", "", ReachKind::DataJournal, "ext4 data=journal",
        Kind::CopyInJournal);
    row("ext4, file with chattr +j", "ext4", ext4, "", "", "+j", ReachKind::DataJournal, "ext4 chattr +j",
        Kind::CopyInJournal);
    // One pass lands on new extents: the old ones are left to the free space.
    row("btrfs", "btrfs", btrfs, "", "", "", ReachKind::AfterCommit, "btrfs", Kind::CopyInFreedBlocks);
    row("btrfs, NOCOW file", "btrfs", btrfs, "", "+C", "", ReachKind::InPlace, "btrfs", Kind::Shredded);
    row("ntfs-3g", "ntfs", {"-q", "-F", "-f"}, "", "", "", ReachKind::InPlace, "fuseblk", Kind::Shredded);
    row("exfat-fuse", "exfat", {}, "", "", "", ReachKind::InPlace, "fuseblk", Kind::Shredded);
}

void TestShredReach::judgedPerFile()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QFETCH(QString, mountOptions);
    QFETCH(QString, folderFlag);
    QFETCH(QString, fileFlag);
    QFETCH(int, kind);
    QFETCH(QString, fileSystem);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), type, type == QLatin1String("btrfs") ? 128 : 32, mkfsOptions, &why, mountOptions))
        QSKIP(qPrintable(why));
    const QByteArray folder = QFile::encodeName(image.MountPoint()) + "/d";
    QVERIFY(MakeDir(folder));
    if (!folderFlag.isEmpty())
        QVERIFY(Chattr(folder, folderFlag));
    QVERIFY(MakeFile(folder + "/f.txt", Pattern(50000)));
    // Journalled data per file takes CAP_SYS_RESOURCE, which a container's root may lack.
    if (!fileFlag.isEmpty() && !Chattr(folder + "/f.txt", fileFlag))
        QSKIP(qPrintable(QStringLiteral("chattr %1 was refused here").arg(fileFlag)));

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(folder + "/f.txt"), 1);
    const FileOps::Reach reach = ReachOfListed(list.Listed(0));
    QCOMPARE(int(reach.kind), kind);
    QCOMPARE(QString::fromUtf8(reach.fileSystem), fileSystem);
    QCOMPARE(QString::fromUtf8(reach.mountPoint), image.MountPoint());

    // All of these are written: none is named in the box before the run.
    QVERIFY(CountUnreachableFiles(list, 1).isEmpty());
    // Each row says what the pass reached.
    bool written = false;
    QCOMPARE(int(ShredWatching(list.Listed(0), &written).kind), outcome);
    QVERIFY(written);
    QVERIFY(!QFile::exists(QFile::decodeName(folder + "/f.txt")));
}

void TestShredReach::btrfsPassesLandAfterCommits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("reflinked"); // a copy sharing its extents made first
    QTest::addColumn<int>("outcome");
    // The second pass, after the first one's transaction committed, lands
    // on the extents the first one freed: every old block was written.
    QTest::newRow("2 passes") << 50000 << 2 << false << int(Kind::Shredded);
    QTest::newRow("3 passes") << 300000 << 3 << false << int(Kind::Shredded);
    QTest::newRow("1 pass") << 50000 << 1 << false << int(Kind::CopyInFreedBlocks);
    // Kept inside the metadata tree: no pass can land where it was.
    QTest::newRow("240 bytes, inline") << 240 << 2 << false << int(Kind::CopyInline);
    // The copy keeps the extents: they are not free, and it is not ours to write.
    QTest::newRow("reflinked copy") << 50000 << 2 << true << int(Kind::CopyShared);
}

void TestShredReach::btrfsPassesLandAfterCommits()
{
    QFETCH(int, size);
    QFETCH(int, passes);
    QFETCH(bool, reflinked);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), QStringLiteral("btrfs"), 128, {"-q", "-f"}, &why))
        QSKIP(qPrintable(why));
    const QByteArray mountPoint = QFile::encodeName(image.MountPoint());
    QVERIFY(MakeFile(mountPoint + "/f.txt", Pattern(size)));
    if (reflinked)
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   {QStringLiteral("--reflink=always"), image.MountPoint() + QStringLiteral("/f.txt"),
                                    image.MountPoint() + QStringLiteral("/copy.txt")}),
                 0);
    QVERIFY(image.Remount(&why));

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(mountPoint + "/f.txt"), 1);
    int commits = 0;
    FileOps::SetStepObserver([&commits](FileOps::Step step, const QByteArray&, const QByteArray&) {
        commits += step == FileOps::Step::Commit;
    });
    const auto stop = qScopeGuard([] { FileOps::SetStepObserver({}); });
    ShredHooks hooks = OnePass();
    hooks.passCount = quint32(passes);
    ShredOutcome result;
    QCOMPARE(ShredPath(list.Listed(0), hooks, &result), 1);
    QCOMPARE(int(result.kind), outcome);
    QVERIFY(result.Removed());
    // A commit between passes, none after the last.
    QCOMPARE(commits, passes - 1);
    if (reflinked)
        QCOMPARE(ReadFile(image.MountPoint() + QStringLiteral("/copy.txt")), Pattern(size));
}

void TestShredReach::fuseNotOnABlockDeviceIsNamedFirst()
{
    // ntfs-3g given an image file rather than a block device mounts it as
    // plain FUSE: where its bytes go is the program's business, so the box
    // names the file before the run.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (::getuid() != 0)
        QSKIP("mounting needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("ntfs-3g")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mkfs.ntfs"), {"/usr/sbin", "/sbin"}).isEmpty())
        QSKIP("ntfs-3g is not installed (scripts/setup installs it)");
    const QString image = dir.filePath(QStringLiteral("fuse.img"));
    const QString mountPoint = dir.filePath(QStringLiteral("fuse"));
    QVERIFY(QDir().mkpath(mountPoint));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(16) << 20));
    file.close();
    QCOMPARE(QProcess::execute(QStringLiteral("/usr/sbin/mkfs.ntfs"), {"-q", "-F", "-f", image}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("ntfs-3g"), {image, mountPoint}), 0);
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });
    const QByteArray folder = QFile::encodeName(mountPoint) + "/d";
    QVERIFY(MakeDir(folder));
    QVERIFY(MakeFile(folder + "/f.txt", Pattern(5000)));

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(folder + "/f.txt"), 1);
    const FileOps::Reach reach = ReachOfListed(list.Listed(0));
    QCOMPARE(int(reach.kind), int(ReachKind::Fuse));
    const QList<UnreachableGroup> groups = CountUnreachableFiles(list, 1);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(int(groups.at(0).kind), int(ReachKind::Fuse));
    QCOMPARE(groups.at(0).mountPoint, QFile::encodeName(mountPoint));
    QCOMPARE(groups.at(0).files, 1);
}

void TestShredReach::overlayLowerLayerIsOnlyDeleted()
{
    // An overlay over temporary folders: old.txt only in the lower layer,
    // copied.txt copied up by a write through the overlay, new.txt made
    // through it, lowdir a folder only in the lower layer, and box one with
    // two files, which the first removal there copies up to the upper layer.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray lower = base + "/lower", upper = base + "/upper", merged = base + "/merged";
    for (const QByteArray& folder : {lower + "/lowdir", upper, base + "/work", merged})
        QVERIFY(MakeDir(folder));
    QVERIFY(MakeFile(lower + "/old.txt", Pattern(40000, 'o')));
    QVERIFY(MakeFile(lower + "/copied.txt", Pattern(40000, 'c')));
    QVERIFY(MakeDir(lower + "/box"));
    QVERIFY(MakeFile(lower + "/box/a.txt", Pattern(1000, 'a')));
    QVERIFY(MakeFile(lower + "/box/b.txt", Pattern(1000, 'b')));
    const QByteArray oldBefore = Record(lower + "/old.txt");

    const int code = RunWithPrivateMounts([&] {
        const QByteArray options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + base + "/work";
        if (::mount("overlay", merged.constData(), "overlay", 0, options.constData()) != 0)
            return 90;
        if (!MakeFile(merged + "/new.txt", Pattern(40000, 'n')))
            return 91;
        QFile copied(QFile::decodeName(merged + "/copied.txt"));
        if (!copied.open(QIODevice::Append) || copied.write("more") != 4)
            return 91;
        copied.close();
        ShredList list;
        ShredListFiller listFiller(list);
        for (const char* name : {"old.txt", "copied.txt", "new.txt", "lowdir", "box"})
            listFiller.AddPathToList(merged + '/' + name);
        if (list.Count() != 7)
            return 92;
        // copied.txt's upper copy is reached; its original stays below.
        const QList<ReachKind> verdicts = {ReachKind::OverlayLower, ReachKind::OverlayLowerCopy, ReachKind::InPlace};
        for (int row = 0; row < 3; ++row) {
            const FileOps::Reach reach = ReachOfListed(list.Listed(row));
            if (reach.kind != verdicts.at(row) || reach.mountPoint != merged)
                return 93 + row;
        }
        const QList<UnreachableGroup> groups = CountUnreachableFiles(list, list.Count());
        if (groups.size() != 2 || groups.at(0).kind != ReachKind::OverlayLower || groups.at(0).files != 3 ||
            groups.at(0).mountPoint != merged || groups.at(1).kind != ReachKind::OverlayLowerCopy ||
            groups.at(1).files != 1)
            return 96;
        // old.txt, copied.txt, new.txt, lowdir, a.txt, b.txt, box.
        const QList<Kind> expected = {Kind::OnlyDeleted, Kind::LowerCopyStays, Kind::Shredded, Kind::Shredded,
                                      Kind::OnlyDeleted, Kind::OnlyDeleted,    Kind::Shredded};
        for (int row = 0; row < list.Count(); ++row) {
            bool written = false;
            const Kind kind = ShredWatching(list.Listed(row), &written).kind;
            if (kind != expected.at(row) || (kind == Kind::OnlyDeleted && written))
                return 97 + (row < 4 ? 0 : 1);
        }
        return 0;
    });
    if (code == 100)
        QSKIP("a private mount namespace needs root");
    if (code == 90)
        QSKIP("this kernel mounts no overlay here");
    QCOMPARE(code, 0);
    // The lower layer is as it was; the upper layer holds no copy of old.txt
    // and no stand-in name: only the whiteouts that hide the lower layer's
    // removed entries (new.txt was only ever in the upper layer).
    QCOMPARE(Record(lower + "/old.txt"), oldBefore);
    QCOMPARE(ReadFile(dir.path() + QStringLiteral("/lower/box/a.txt")), Pattern(1000, 'a'));
    const QStringList entries =
        QDir(QFile::decodeName(upper)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(entries, QStringList({"box", "copied.txt", "lowdir", "old.txt"}));
    for (const QString& name : entries) {
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(dir.path() + "/upper/" + name).constData(), &st) == 0);
        QVERIFY2(S_ISCHR(st.st_mode) && st.st_rdev == makedev(0, 0), qPrintable(name));
    }
}

void TestShredReach::overlayRootSeenFromInside_data()
{
    // What each file is judged to be, seen from a root on the overlay whose
    // upper layer lies outside it (a container, a chroot): old.txt only in
    // the lower layer, copied.txt copied up before, new.txt made inside.
    QTest::addColumn<bool>("overOverlay"); // the lower layer itself an overlay
    QTest::addColumn<QList<int>>("verdicts");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::newRow("lower layer a folder")
        << false
        << QList<int>{int(ReachKind::OverlayLowerCopy), int(ReachKind::OverlayLowerCopy),
                      int(ReachKind::OverlayUpperUnseen)}
        << QList<int>{int(Kind::LowerCopyStays), int(Kind::LowerCopyStays), int(Kind::UpperLayerUnseen)};
    // An overlay over an overlay hands out plain inode handles: the layer
    // cannot be told for any of them.
    QTest::newRow("lower layer an overlay")
        << true
        << QList<int>{int(ReachKind::OverlayUnknown), int(ReachKind::OverlayUnknown), int(ReachKind::OverlayUnknown)}
        << QList<int>{int(Kind::LayerUnknown), int(Kind::LayerUnknown), int(Kind::LayerUnknown)};
}

void TestShredReach::overlayRootSeenFromInside()
{
    QFETCH(bool, overOverlay);
    QFETCH(QList<int>, verdicts);
    QFETCH(QList<int>, outcomes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray lower = base + "/lower", merged = base + "/merged";
    for (const QByteArray& folder :
         {lower + "/data", lower + "/proc", merged, base + "/l0", base + "/u0", base + "/w0"})
        QVERIFY(MakeDir(folder));
    const QByteArray mark = "ASHGRIND-OVERLAY-%|";
    const auto content = [&mark](char file) {
        return QByteArray(mark).replace('%', QByteArray(1, file)).repeated(3000);
    };
    QVERIFY(MakeFile(lower + "/data/old.txt", content('o')));
    QVERIFY(MakeFile(lower + "/data/copied.txt", content('c')));
    const QByteArray oldBefore = Record(lower + "/data/old.txt");
    const QList<QByteArray> names = {"old.txt", "copied.txt", "new.txt"};

    const int code = RunWithPrivateMounts([&] {
        // The upper layer on an image of its own, read raw afterwards.
        LoopImage image;
        QString why;
        if (!image.Make(dir.path(), QStringLiteral("ext4"), 16, {"-q", "-F"}, &why))
            return 89;
        const QByteArray upperFs = QFile::encodeName(image.MountPoint());
        if (!MakeDir(upperFs + "/upper") || !MakeDir(upperFs + "/work"))
            return 89;
        QByteArray lowerDir = lower;
        if (overOverlay) {
            const QByteArray inner = "lowerdir=" + lower + ",upperdir=" + base + "/u0,workdir=" + base + "/w0";
            if (::mount("overlay", (base + "/l0").constData(), "overlay", 0, inner.constData()) != 0)
                return 90;
            lowerDir = base + "/l0";
        }
        const QByteArray options =
            "lowerdir=" + lowerDir + ",upperdir=" + upperFs + "/upper,workdir=" + upperFs + "/work";
        if (::mount("overlay", merged.constData(), "overlay", 0, options.constData()) != 0)
            return 90;
        QFile copied(QFile::decodeName(merged + "/data/copied.txt"));
        if (!copied.open(QIODevice::Append) || copied.write(mark) != mark.size())
            return 91;
        copied.close();
        if (::mount("proc", (merged + "/proc").constData(), "proc", 0, nullptr) != 0)
            return 91;
        // Inside: the overlay is the root, its upper layer out of sight.
        const int inside =
            RunInChild([&] { return ::chroot(merged.constData()) == 0 && ::chdir("/") == 0; },
                       [&] {
                           if (!MakeFile("/data/new.txt", content('n')))
                               return 92;
                           ShredList list;
                           ShredListFiller listFiller(list);
                           for (const QByteArray& name : names)
                               listFiller.AddPathToList("/data/" + name);
                           if (list.Count() != 3)
                               return 93;
                           for (int row = 0; row < 3; ++row) {
                               const FileOps::Reach reach = ReachOfListed(list.Listed(row));
                               if (int(reach.kind) != verdicts.at(row) || reach.mountPoint != "/")
                                   return 94 + row;
                           }
                           // The box names them all, none as lower-layer only.
                           const QList<UnreachableGroup> groups = CountUnreachableFiles(list, list.Count());
                           if (TotalFiles(groups) != 3)
                               return 97;
                           // Overwritten where the overlay lets them be, never said to be shredded.
                           for (int row = 0; row < 3; ++row) {
                               bool written = false;
                               if (int(ShredWatching(list.Listed(row), &written).kind) != outcomes.at(row) || !written)
                                   return 98;
                           }
                           return 0;
                       });
        ::umount2((merged + "/proc").constData(), MNT_DETACH);
        ::umount2(merged.constData(), 0);
        if (overOverlay)
            ::umount2((base + "/l0").constData(), 0);
        image.Unmount();
        if (inside != 0)
            return inside;
        // Nothing of the copies the upper layer held is left on its disk.
        const QByteArray bytes = image.ReadImage();
        for (char file : {'c', 'n'})
            if (bytes.contains(QByteArray(mark).replace('%', QByteArray(1, file))))
                return 99;
        return 0;
    });
    if (code == 100)
        QSKIP("a private mount namespace needs root");
    if (code == 89)
        QSKIP("no ext4 image for the upper layer here");
    if (code == 90)
        QSKIP("this kernel mounts no overlay here");
    QCOMPARE(code, 0);
    // The lower layer is as it was.
    QCOMPARE(Record(lower + "/data/old.txt"), oldBefore);
}

void TestShredReach::readOnlyMountsRefuseBeforeAnything_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::newRow("ext4") << "ext4" << QStringList{"-q", "-F"};
    // Copy-on-write too: refused, so not named in the box either.
    QTest::newRow("btrfs") << "btrfs" << QStringList{"-q", "-f"};
}

void TestShredReach::readOnlyMountsRefuseBeforeAnything()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), type, 128, mkfsOptions, &why))
        QSKIP(qPrintable(why));
    const QByteArray mountPoint = QFile::encodeName(image.MountPoint());
    QVERIFY(MakeFile(mountPoint + "/f.txt", Pattern(30000)));
    QVERIFY(MakeDir(mountPoint + "/empty"));
    // The file system itself read-only, as a disk mounted so is.
    QVERIFY(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    const QByteArray before = Record(mountPoint + "/f.txt");

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(mountPoint + "/f.txt"), 1);
    QCOMPARE(listFiller.AddPathToList(mountPoint + "/empty"), 1);
    QVERIFY(CountUnreachableFiles(list, list.Count()).isEmpty());
    bool written = true;
    for (int row = 0; row < 2; ++row) {
        const ShredOutcome outcome = ShredWatching(list.Listed(row), &written);
        QCOMPARE(outcome.kind, Kind::ReadOnlyFileSystem);
        QCOMPARE(OutcomeText(outcome), QStringLiteral("只读文件系统"));
        QVERIFY(!written);
    }
    QCOMPARE(Record(mountPoint + "/f.txt"), before);
    QVERIFY(QFile::exists(image.MountPoint() + QStringLiteral("/empty")));
}

void TestShredReach::renamesWithoutNoReplaceNeverReplace_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::newRow("ntfs-3g") << "ntfs" << QStringList{"-q", "-F", "-f"};
    QTest::newRow("exfat-fuse") << "exfat" << QStringList{};
}

void TestShredReach::renamesWithoutNoReplaceNeverReplace()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), type, 32, mkfsOptions, &why))
        QSKIP(qPrintable(why));
    const QByteArray mountPoint = QFile::encodeName(image.MountPoint());
    QVERIFY(MakeFile(mountPoint + "/secret-name.txt", Pattern(100, 's')));
    QVERIFY(MakeFile(mountPoint + "/0", Pattern(100, 'z')));
    // The driver refuses the flag itself.
    QCOMPARE(::renameat2(AT_FDCWD, (mountPoint + "/secret-name.txt").constData(), AT_FDCWD,
                         (mountPoint + "/1").constData(), RENAME_NOREPLACE),
             -1);
    QCOMPARE(errno, EINVAL);

    const Fd folder = FileOps::OpenFolder(mountPoint, FileOps::FolderUse::Reference);
    FileOps::EntryStatus status;
    QVERIFY(FileOps::StatusAt(folder, "secret-name.txt", &status));
    const QByteArray other = Record(mountPoint + "/0");
    QCOMPARE(FileOps::RenameAt(folder, "secret-name.txt", "0", status.identity), FileOps::Rename::Taken);
    QCOMPARE(Record(mountPoint + "/0"), other);
    QCOMPARE(FileOps::RenameAt(folder, "secret-name.txt", "1", status.identity), FileOps::Rename::Done);
    QVERIFY(!QFile::exists(image.MountPoint() + QStringLiteral("/secret-name.txt")));
    QCOMPARE(ReadFile(image.MountPoint() + QStringLiteral("/1")), Pattern(100, 's'));
    // Another file under the old name is not the listed one: nothing moves.
    QCOMPARE(FileOps::RenameAt(folder, "0", "2", status.identity), FileOps::Rename::Failed);
    QCOMPARE(Record(mountPoint + "/0"), other);
}

void TestShredReach::mountInfoIsReadAsTheKernelWritesIt()
{
    // Spaces, commas and backslashes in paths come escaped as octal; optional
    // fields stand before the separator.
    const std::optional<MountTable::Mount> mount =
        MountTable::ParseLine("61 29 0:52 / /media/my\\040disk rw,relatime shared:30 master:1 - overlay overlay "
                              "rw,lowerdir=/l,upperdir=/up\\054per\\040dir,workdir=/w,data=journal\n");
    QVERIFY(mount.has_value());
    QCOMPARE(mount->id, quint64(61));
    QCOMPARE(mount->mountPoint, QByteArray("/media/my disk"));
    QCOMPARE(mount->type, QByteArray("overlay"));
    QCOMPARE(MountTable::OptionValue(mount->superOptions, "upperdir"), std::optional<QByteArray>("/up,per dir"));
    QVERIFY(MountTable::HasOption(mount->superOptions, "data=journal"));
    QVERIFY(!MountTable::HasOption(mount->superOptions, "journal"));
    QVERIFY(!MountTable::ParseLine("61 29 0:52 / /x rw - overlay").has_value());
}

QTEST_GUILESS_MAIN(TestShredReach)
#include "tst_shredreach.moc"
