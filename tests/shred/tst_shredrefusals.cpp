// A row reaches its own file or nothing, and a file is shredded whole or left
// exactly as it was: identities that a reused inode number cannot match,
// mount points never crossed, every reason to refuse a file decided before
// its first byte, and no other opener from that check to its removal.
#include "common/AsOtherUser.h"
#include "common/FolderOpenWays.h"
#include "common/LoopImage.h"
#include "common/OnePass.h"
#include "common/PrivateMounts.h"
#include "common/RefusedSyscall.h"
#include "common/TestFiles.h"
#include "common/TreeSnapshot.h"
#include "platform/FileOps.h"
#include "shred/ListedFolders.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = ShredOutcome::Kind;

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

// A folder with exactly this mode (no umask).
bool MakeFolder(const QByteArray& path, mode_t mode = 0755)
{
    return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0;
}

// The file systems whose allocators hand a freed inode number out again.
void LoopFileSystems()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::newRow("ext4") << "ext4" << QStringList{"-q", "-F"};
    QTest::newRow("xfs") << "xfs" << QStringList{"-q", "-f"};
}

// The current row's file system on a loop image of its own. False (with why)
// when it cannot be had.
bool MakeLoopImage(LoopImage* image, const QString& folder, QString* why)
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    return image->Make(folder, type, 320, mkfsOptions, why);
}

quint64 InodeOf(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

QByteArray ReadAll(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Every row in order, as a run hands them on, with the run's test for the
// folders it removes later. The outcome of each.
QList<ShredOutcome> ShredAll(const ShredList& list)
{
    QList<ShredOutcome> outcomes;
    const ListedFolders folders(list, list.Count());
    int current = -1;
    ShredHooks hooks = OnePass();
    hooks.isListedFolder = [&](const FileOps::FileIdentity& folder) { return folders.Contains(folder, current); };
    for (current = 0; current < list.Count(); ++current) {
        ShredOutcome outcome;
        ShredPath(list.Listed(current), hooks, &outcome);
        outcomes << outcome;
    }
    return outcomes;
}

QList<Kind> KindsOf(const QList<ShredOutcome>& outcomes)
{
    QList<Kind> kinds;
    for (const ShredOutcome& outcome : outcomes)
        kinds << outcome.kind;
    return kinds;
}

// A new file under name whose inode number is `inode`: files are made and
// moved aside until the file system hands that number out again. The
// numbers' owners stay until the end, so each try gets a fresh one.
bool RemakeWithInode(const QByteArray& folder, const QByteArray& name, quint64 inode, const QByteArray& content)
{
    ::sync();
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QByteArray path = folder + '/' + name;
        if (!MakeFile(path, content))
            return false;
        if (InodeOf(path) == inode)
            return true;
        ::rename(path.constData(), (folder + "/aside-" + QByteArray::number(attempt)).constData());
        // XFS frees removed inodes in the background; a sync lets the
        // freed number come back instead of depending on that timing.
        ::sync();
    }
    return false;
}

// The outcome's kind as a child's exit code, 90 and up for the child's own failures.
int Code(Kind kind)
{
    return int(kind);
}

// Sets or clears the immutable or append-only flag (chattr +i, +a).
bool SetFlag(const QByteArray& path, int flag, bool on)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

class TestShredRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void reusedInodeNumberIsAnotherFile_data();
    void reusedInodeNumberIsAnotherFile();
    void folderRestoredFromACopyIsUntouched_data();
    void folderRestoredFromACopyIsUntouched();
    void copyMountedInItsPlaceIsUntouched();
    void fileUnderAnotherProcesssLeaseIsNeverWaitedFor();
    void walkStopsAtMountPoints_data();
    void walkStopsAtMountPoints();
    void mountedOntoAListedName_data();
    void mountedOntoAListedName();
    void refusedBeforeTheFirstByteAsAnotherUser_data();
    void refusedBeforeTheFirstByteAsAnotherUser();
    void refusedBeforeTheFirstByte_data();
    void refusedBeforeTheFirstByte();
    void listedReadOnlyFolderGoesWhole();
    void modeIsPutBackWhenTheFileFails_data();
    void modeIsPutBackWhenTheFileFails();
    void openedDuringTheShredStopsIt();

private:
    QTemporaryDir* m_tmp = nullptr;
    QByteArray m_root;
};

// Every test runs twice: folders opened by openat2, and one component at a
// time as on kernels without it.
void TestShredRefusals::initTestCase_data()
{
    AddFolderOpenWays();
}

void TestShredRefusals::init()
{
    UseThisRowsFolderOpenWay();
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    m_root = FileOps::RealFolder(N(m_tmp->path()));
    QVERIFY(!m_root.isEmpty());
    QCOMPARE(::chmod(m_root.constData(), 0755), 0);
}

void TestShredRefusals::cleanup()
{
    FileOps::ForceFolderOpenByComponents(false);
    delete m_tmp;
    m_tmp = nullptr;
}

void TestShredRefusals::reusedInodeNumberIsAnotherFile_data()
{
    LoopFileSystems();
}

void TestShredRefusals::reusedInodeNumberIsAnotherFile()
{
    // The row stays after its file is shredded, and a later run hands it to
    // the engine again; a new file saved under the name meanwhile got the
    // freed inode number.
    LoopImage image;
    QString why;
    if (!MakeLoopImage(&image, m_tmp->path(), &why))
        QSKIP(qPrintable(why));
    const QByteArray folder = N(image.MountPoint());
    const QByteArray file = folder + "/report.txt";
    QVERIFY(MakeFile(file, Pattern(3 * SHRED_BLOCK_SIZE, 'a')));
    const quint64 inode = InodeOf(file);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(file), 1);
    QCOMPARE(ShredAll(list).value(0).kind, Kind::Shredded);
    list.MarkShredded(0);

    const QByteArray saved = Pattern(2 * SHRED_BLOCK_SIZE, 'N');
    QVERIFY(RemakeWithInode(folder, "report.txt", inode, saved));
    QCOMPARE(InodeOf(file), inode); // the same number, another file

    QCOMPARE(KindsOf(ShredAll(list)), QList<Kind>{Kind::Gone});
    QCOMPARE(ReadAll(file), saved);

    // A row listed before, never shredded, whose file was removed by other
    // means and made again: the same number, not the listed file.
    ShredList older;
    ShredListFiller olderFiller(older);
    QCOMPARE(olderFiller.AddPathToList(file), 1);
    QVERIFY(QFile::remove(QFile::decodeName(file)));
    QVERIFY(RemakeWithInode(folder, "report.txt", inode, saved));
    QCOMPARE(InodeOf(file), inode);
    QCOMPARE(KindsOf(ShredAll(older)), QList<Kind>{Kind::ReplacedSinceListed});
    QCOMPARE(ReadAll(file), saved);
}

void TestShredRefusals::folderRestoredFromACopyIsUntouched_data()
{
    LoopFileSystems();
}

void TestShredRefusals::folderRestoredFromACopyIsUntouched()
{
    // rm -rf X; cp -r backup/X X after X was listed: the new folder and files
    // may well have the old numbers; none of them is what was listed.
    LoopImage image;
    QString why;
    if (!MakeLoopImage(&image, m_tmp->path(), &why))
        QSKIP(qPrintable(why));
    const QByteArray top = N(image.MountPoint());
    const QByteArray x = top + "/X";
    QVERIFY(MakeFolder(x));
    QVERIFY(MakeFile(x + "/a.txt", Pattern(SHRED_BLOCK_SIZE + 5, 'a')));
    QVERIFY(MakeFile(x + "/b.txt", Pattern(7, 'b')));
    QVERIFY(MakeFolder(top + "/backup"));
    QCOMPARE(QProcess::execute("cp", {"-r", QFile::decodeName(x), QFile::decodeName(top + "/backup/")}), 0);
    const QList<quint64> before = {InodeOf(x), InodeOf(x + "/a.txt"), InodeOf(x + "/b.txt")};

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(x), 1);
    QCOMPARE(list.Count(), 3);
    QCOMPARE(QProcess::execute("rm", {"-rf", QFile::decodeName(x)}), 0);
    ::sync();
    QCOMPARE(QProcess::execute("cp", {"-r", QFile::decodeName(top + "/backup/X"), QFile::decodeName(x)}), 0);
    const QList<quint64> after = {InodeOf(x), InodeOf(x + "/a.txt"), InodeOf(x + "/b.txt")};
    // Whether the numbers come back depends on where the allocator puts the
    // new folder; the rows must fail either way.
    qInfo() << "inode numbers before" << before << "after the restore" << after;
    const TreeSnapshot restored = Snapshot(x);

    const QList<Kind> kinds = KindsOf(ShredAll(list));
    QCOMPARE(kinds, QList<Kind>(3, Kind::ReplacedSinceListed));
    QCOMPARE(Snapshot(x), restored);
}

void TestShredRefusals::copyMountedInItsPlaceIsUntouched()
{
    // A byte-for-byte copy of the file system (a restored backup image) is
    // mounted over the listed one: every folder and file has the listed
    // inode number, birth time and generation; only the device tells.
    LoopImage image;
    QString why;
    if (!image.Make(m_tmp->path(), QStringLiteral("ext4"), 32, {"-q", "-F"}, &why))
        QSKIP(qPrintable(why));
    const QByteArray top = N(image.MountPoint());
    const QByteArray file = top + "/d/report.txt";
    QVERIFY(MakeFolder(top + "/d"));
    QVERIFY(MakeFile(file, Pattern(3 * SHRED_BLOCK_SIZE, 'r')));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(top + "/d"), 1);
    QCOMPARE(list.Count(), 2);

    const QString copy = m_tmp->filePath(QStringLiteral("copy.img"));
    QCOMPARE(QProcess::execute("fsfreeze", {"-f", image.MountPoint()}), 0);
    const int copied = QProcess::execute("cp", {"--sparse=always", m_tmp->filePath("ext4.img"), copy});
    QCOMPARE(QProcess::execute("fsfreeze", {"-u", image.MountPoint()}), 0);
    QCOMPARE(copied, 0);
    QCOMPARE(QProcess::execute("mount", {"-o", "loop", copy, image.MountPoint()}), 0);
    const auto unmountCopy = qScopeGuard([&] { QProcess::execute("umount", {"-d", image.MountPoint()}); });

    FileOps::EntryStatus now;
    QVERIFY(FileOps::StatusOfPath(file, false, &now));
    QCOMPARE(list.Path(0), file);
    const FileOps::FileIdentity& listed = list.Listed(0).entry;
    QCOMPARE(now.identity.inode, listed.inode);
    QCOMPARE(now.identity.birthSeconds, listed.birthSeconds);
    QCOMPARE(now.identity.birthNanoseconds, listed.birthNanoseconds);
    QVERIFY(now.identity.device != listed.device);
    const TreeSnapshot before = Snapshot(top);

    QCOMPARE(KindsOf(ShredAll(list)), QList<Kind>(2, Kind::ReplacedSinceListed));
    QCOMPARE(Snapshot(top), before);
    QCOMPARE(ReadAll(file), Pattern(3 * SHRED_BLOCK_SIZE, 'r'));
}

void TestShredRefusals::fileUnderAnotherProcesssLeaseIsNeverWaitedFor()
{
    // Another process holds a write lease: an open that waited for it would
    // hang the window for the kernel's lease-break time. The open fails at
    // once instead, and the file is refused as in use, unchanged.
    const QByteArray file = m_root + "/leased.txt";
    QVERIFY(MakeFile(file, Pattern(SHRED_BLOCK_SIZE, 'l')));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(file), 1);
    const FileOps::FileIdentity identity = list.Listed(0).entry;

    int ready[2];
    int release[2];
    QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
    QCOMPARE(::pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The lease's break signal is ignored: the holder keeps its lease
        // until the kernel takes it away.
        ::signal(SIGIO, SIG_IGN);
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    QVERIFY(holder > 0);
    ::close(ready[1]);
    ::close(release[0]);
    const auto stopHolder = qScopeGuard([&] {
        ::close(release[1]);
        ::waitpid(holder, nullptr, 0);
        ::close(ready[0]);
    });
    char held = 'n';
    QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
    QCOMPARE(held, 'y');

    const Fd folder = FileOps::OpenFolder(m_root, FileOps::FolderUse::Reference);
    const Fd entry = FileOps::OpenEntry(folder, "leased.txt", identity);
    QVERIFY(entry.IsValid());
    for (const FileOps::Access access : {FileOps::Access::Read, FileOps::Access::ReadWrite}) {
        errno = 0;
        QVERIFY(!FileOps::OpenContents(entry, access, identity).IsValid());
        QCOMPARE(errno, EWOULDBLOCK);
    }
    const TreeSnapshot before = Snapshot(m_root);
    QCOMPARE(KindsOf(ShredAll(list)), QList<Kind>{Kind::InUse});
    QCOMPARE(Snapshot(m_root), before);
}

void TestShredRefusals::walkStopsAtMountPoints_data()
{
    QTest::addColumn<QString>("mount");
    QTest::newRow("a bind mount of an outside folder (same device)") << "bind";
    QTest::newRow("another file system") << "tmpfs";
}

void TestShredRefusals::walkStopsAtMountPoints()
{
    QFETCH(QString, mount);
    const QByteArray outside = m_root + "/outside";
    const QByteArray box = m_root + "/box";
    QVERIFY(MakeFolder(outside));
    QVERIFY(MakeFile(outside + "/secret.txt", Pattern(SHRED_BLOCK_SIZE * 2, 's')));
    QVERIFY(MakeFolder(box));
    QVERIFY(MakeFolder(box + "/sub"));
    QVERIFY(MakeFolder(box + "/mnt"));
    QVERIFY(MakeFile(box + "/keep.txt", Pattern(100, 'k')));

    const int code = RunWithPrivateMounts([&] {
        if (mount == "bind" ? ::mount(outside.constData(), (box + "/mnt").constData(), nullptr, MS_BIND, nullptr)
                            : ::mount("ashgrind-test", (box + "/mnt").constData(), "tmpfs", 0, "size=1m"))
            return 90;
        if (mount == "tmpfs" && !MakeFile(box + "/mnt/inside.txt", "inside"))
            return 91;
        const TreeSnapshot mounted = Snapshot(box + "/mnt");
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(box) != 1)
            return 92;
        // keep.txt, sub, the mount point's own row (never its contents), box.
        if (list.Count() != 4 || list.IsPathInList(box + "/mnt/secret.txt") || !list.IsPathInList(box + "/mnt"))
            return 93;
        for (int row = 0; row < list.Count(); ++row) {
            const bool isMount = list.Path(row) == box + "/mnt";
            if (isMount != (list.Note(row) == OutcomeText(ShredOutcome::Of(Kind::MountPoint))))
                return 94;
        }
        const QList<ShredOutcome> outcomes = ShredAll(list);
        for (int row = 0; row < list.Count(); ++row) {
            const Kind expected = list.Path(row) == box + "/mnt" ? Kind::MountPoint
                                  : list.Path(row) == box        ? Kind::FolderNotEmpty
                                                                 : Kind::Shredded;
            if (outcomes.at(row).kind != expected)
                return 95;
        }
        return Snapshot(box + "/mnt") == mounted ? 0 : 96;
    });
    if (code == 100)
        QSKIP("a private mount namespace needs root");
    QCOMPARE(code, 0);
    QCOMPARE(QFile(QFile::decodeName(outside + "/secret.txt")).size(), SHRED_BLOCK_SIZE * 2);
}

void TestShredRefusals::mountedOntoAListedName_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("an outside file bound onto the name, then listed") << "before";
    QTest::newRow("listed, then an outside file bound onto the name") << "after";
    QTest::newRow("the listed file bound onto its own name") << "itself";
    QTest::newRow("a listed folder that is a mount point") << "folder";
}

void TestShredRefusals::mountedOntoAListedName()
{
    QFETCH(QString, when);
    const QByteArray outside = m_root + "/outside.txt";
    const QByteArray listed = m_root + "/listed.txt";
    const QByteArray folder = m_root + "/folder";
    QVERIFY(MakeFile(outside, Pattern(3 * SHRED_BLOCK_SIZE, 'o')));
    QVERIFY(MakeFile(listed, Pattern(SHRED_BLOCK_SIZE, 'l')));
    QVERIFY(MakeFolder(folder));
    const QByteArray outsideBefore = Record(outside);
    const QByteArray listedBefore = Record(listed);

    const int code = RunWithPrivateMounts([&] {
        const auto bind = [](const QByteArray& from, const QByteArray& onto) {
            return ::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr) == 0;
        };
        ShredList list;
        ShredListFiller listFiller(list);
        if (when == "after" && listFiller.AddPathToList(listed) != 1)
            return 90;
        if ((when == "before" || when == "after") && !bind(outside, listed))
            return 91;
        if (when == "itself" && !bind(listed, listed))
            return 91;
        if (when == "folder") {
            if (::mount("ashgrind-test", folder.constData(), "tmpfs", 0, "size=1m") != 0 ||
                !MakeFile(folder + "/inside.txt", "inside"))
                return 91;
            if (listFiller.AddPathToList(folder) != 1 || list.Count() != 1)
                return 92; // the folder's row only: never walked
        } else if (when != "after" && listFiller.AddPathToList(listed) != 1) {
            return 92;
        }
        const Kind kind = ShredAll(list).value(0).kind;
        if (when == "folder" && !QFile::exists(QFile::decodeName(folder + "/inside.txt")))
            return 93;
        return Code(kind);
    });
    if (code == 100)
        QSKIP("a private mount namespace needs root");
    QCOMPARE(code, Code(when == "after" ? Kind::ReplacedSinceListed : Kind::MountPoint));
    QCOMPARE(Record(outside), outsideBefore);
    QCOMPARE(Record(listed), listedBefore);
}

void TestShredRefusals::refusedBeforeTheFirstByteAsAnotherUser_data()
{
    // What the other user finds, and the reason the file is refused. The file
    // is always the other user's, writable, and nobody else has it open.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("expectedKind");
    QTest::addColumn<int>("expectedError");
    QTest::newRow("own folder 0555, not listed itself") << "own-0555" << int(Kind::CannotRemove) << EACCES;
    QTest::newRow("root's folder 0755") << "root-0755" << int(Kind::CannotRemove) << EACCES;
    QTest::newRow("root's sticky folder 1777") << "root-1777" << int(Kind::CannotRemove) << EPERM;
}

void TestShredRefusals::refusedBeforeTheFirstByteAsAnotherUser()
{
    if (::getuid() != 0)
        QSKIP("needs root to act as another user");
    QFETCH(QString, folder);
    QFETCH(int, expectedKind);
    QFETCH(int, expectedError);
    const QByteArray dir = m_root + "/d";
    const QByteArray file = dir + "/report.txt";
    QVERIFY(MakeFolder(dir));
    QVERIFY(MakeFile(file, Pattern(3 * SHRED_BLOCK_SIZE + 1, 'r')));
    QCOMPARE(::chmod(file.constData(), folder == "root-1777" ? 0666 : 0644), 0);
    if (folder != "root-1777")
        QCOMPARE(::chown(file.constData(), kOtherUser, kOtherUser), 0);
    if (folder == "own-0555")
        QCOMPARE(::chown(dir.constData(), kOtherUser, kOtherUser), 0);
    QCOMPARE(::chmod(dir.constData(), folder == "own-0555" ? 0555 : folder == "root-1777" ? 01777 : 0755), 0);
    const QByteArray before = Record(file);

    int error = -1;
    const int code = RunAsOtherUser([&] {
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(file) != 1)
            return 90;
        const ShredOutcome outcome = ShredAll(list).value(0);
        return Code(outcome.kind) + (outcome.error == EACCES ? 20 : outcome.error == EPERM ? 40 : 0);
    });
    error = code >= 40 ? EPERM : code >= 20 ? EACCES : 0;
    QCOMPARE(code % 20, expectedKind);
    QCOMPARE(error, expectedError);
    QCOMPARE(Record(file), before);
}

void TestShredRefusals::refusedBeforeTheFirstByte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("immutable file") << "immutable-file" << int(Kind::CannotRemove);
    QTest::newRow("append-only file") << "append-file" << int(Kind::CannotRemove);
    QTest::newRow("append-only folder") << "append-folder" << int(Kind::CannotRemove);
    QTest::newRow("read-only mount") << "read-only" << int(Kind::ReadOnlyFileSystem);
}

void TestShredRefusals::refusedBeforeTheFirstByte()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    const QByteArray dir = m_root + "/d";
    const QByteArray file = dir + "/report.txt";
    QVERIFY(MakeFolder(dir));
    QVERIFY(MakeFile(file, Pattern(2 * SHRED_BLOCK_SIZE + 3, 'i'), 0444));
    const QByteArray before = Record(file);
    const QByteArray flagged = kind == "append-folder" ? dir : file;
    const int flag = kind == "immutable-file" ? FS_IMMUTABLE_FL : FS_APPEND_FL;
    if (kind != "read-only" && !SetFlag(flagged, flag, true))
        QSKIP("setting a file's attributes needs root and a file system that has them");
    const auto clear = qScopeGuard([&] {
        if (kind != "read-only")
            SetFlag(flagged, flag, false);
    });

    const int code = RunWithPrivateMounts([&] {
        if (kind == "read-only" &&
            (::mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            return 90;
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(file) != 1)
            return 91;
        return Code(ShredAll(list).value(0).kind);
    });
    if (code == 100)
        QSKIP("a private mount namespace needs root");
    QCOMPARE(code, expected);
    QCOMPARE(Record(file), before);
}

void TestShredRefusals::listedReadOnlyFolderGoesWhole()
{
    // The user's own folder 0555, listed with its files: it gets its write
    // bit before its files are removed, not after they failed.
    if (::getuid() != 0)
        QSKIP("needs root to act as another user");
    const QByteArray dir = m_root + "/own";
    QVERIFY(MakeFolder(dir));
    QVERIFY(MakeFolder(dir + "/sub"));
    QVERIFY(MakeFile(dir + "/sub/a.txt", Pattern(SHRED_BLOCK_SIZE + 9, 'a'), 0444));
    QVERIFY(MakeFile(dir + "/b.txt", Pattern(100, 'b')));
    QVERIFY(GiveToOtherUser(dir.constData()));
    QCOMPARE(::chmod((dir + "/sub").constData(), 0555), 0);
    QCOMPARE(::chmod(dir.constData(), 0555), 0);
    QCOMPARE(::chmod(m_root.constData(), 0777), 0); // the folder itself goes from here

    const int code = RunAsOtherUser([&] {
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(dir) != 1 || list.Count() != 4)
            return 90;
        const QList<Kind> kinds = KindsOf(ShredAll(list));
        return kinds == QList<Kind>(4, Kind::Shredded) ? 0 : 91;
    });
    QCOMPARE(code, 0);
    QVERIFY(!QFile::exists(QFile::decodeName(dir)));
}

void TestShredRefusals::modeIsPutBackWhenTheFileFails_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("stopped part way") << "stop";
    QTest::newRow("a failed write") << "write";
}

void TestShredRefusals::modeIsPutBackWhenTheFileFails()
{
    QFETCH(QString, failure);
    const QByteArray file = m_root + "/ro.txt";
    QVERIFY(MakeFile(file, Pattern(20 * SHRED_BLOCK_SIZE, 'm'), 0444));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(file), 1);

    ShredHooks hooks = OnePass();
    int pumps = 0;
    bool stop = false;
    hooks.pump = [&] {
        if (++pumps == 5)
            stop = true;
    };
    hooks.stopRequested = [&] { return stop; };
    ShredOutcome outcome;
    if (failure == "stop") {
        QCOMPARE(ShredPath(list.Listed(0), hooks, &outcome), 0);
        QCOMPARE(outcome.kind, Kind::Stopped);
    } else {
        // The kernel refuses every write of the pass.
        const int code = RunWithSyscallRefused(SYS_pwrite64, EIO, [&] {
            ShredOutcome childOutcome;
            ShredPath(list.Listed(0), OnePass(), &childOutcome);
            return Code(childOutcome.kind) + (childOutcome.error == EIO ? 20 : 0);
        });
        QCOMPARE(code, int(Kind::IoError) + 20);
        QCOMPARE(OutcomeText(ShredOutcome::Of(Kind::IoError, EIO)), QStringLiteral("读写错误（EIO）"));
    }
    struct stat st;
    QCOMPARE(::stat(file.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    QCOMPARE(st.st_size, off_t(20 * SHRED_BLOCK_SIZE));
}

void TestShredRefusals::openedDuringTheShredStopsIt()
{
    // Another program opens the file while its first pass is written: its
    // open waits for the lease, the engine sees the break at its next look,
    // stops and lets go; the program then goes on with the file as it is.
    const QByteArray file = m_root + "/watched.txt";
    const qint64 size = 400 * SHRED_BLOCK_SIZE;
    QVERIFY(MakeFile(file, Pattern(size, 'w')));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(file), 1);

    QProcess opener;
    const auto stopOpener = qScopeGuard([&] {
        opener.kill();
        opener.waitForFinished();
    });
    ShredHooks hooks = OnePass();
    bool started = false;
    hooks.pump = [&] {
        if (started)
            return;
        started = true;
        opener.start("sh", {"-c", "exec 3<\"$1\"; echo opened; exec sleep 60", "sh", QFile::decodeName(file)});
        opener.waitForStarted();
        // Its open waits on the lease: the break is pending from here on.
        for (int i = 0; i < 2000 && !QFile(QStringLiteral("/proc/%1/syscall").arg(opener.processId())).exists(); ++i)
            QTest::qSleep(5);
        for (int i = 0; i < 2000; ++i) {
            QFile syscall(QStringLiteral("/proc/%1/wchan").arg(opener.processId()));
            if (syscall.open(QIODevice::ReadOnly) && syscall.readAll().contains("break_lease"))
                break;
            QTest::qSleep(5);
        }
    };
    ShredOutcome outcome;
    QCOMPARE(ShredPath(list.Listed(0), hooks, &outcome), 0);
    QCOMPARE(outcome.kind, Kind::OpenedDuringShred);
    QVERIFY(started);
    // Let go at once: the program got its file without waiting out the
    // kernel's lease-break time.
    QVERIFY(opener.waitForReadyRead(10000));
    QCOMPARE(opener.readAll(), QByteArray("opened\n"));
    QCOMPARE(QFile(QFile::decodeName(file)).size(), size);
}

QTEST_GUILESS_MAIN(TestShredRefusals)
#include "tst_shredrefusals.moc"
