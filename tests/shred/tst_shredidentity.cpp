// A row shreds what was listed and nothing else: names swapped between the
// listing and the run (or during it), other users' open files, FIFOs, kernel
// file systems, names that are not UTF-8, long paths.
#include "common/AsOtherUser.h"
#include "common/FolderOpenWays.h"
#include "common/OnePass.h"
#include "common/RefusedSyscall.h"
#include "common/StepRecorder.h"
#include "common/TreeSnapshot.h"
#include "platform/FileOps.h"
#include "platform/NameScrub.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qint64 kBlock = qint64(SHRED_BLOCK_SIZE);

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray Pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 37);
    return bytes;
}

bool MakeFile(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written && ::chmod(path.constData(), mode) == 0;
}

bool MakeDir(const QByteArray& path, mode_t mode = 0755)
{
    return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0;
}

bool Exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray ReadAll(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Hands every row to the engine in list order, as a run does.
QList<int> ShredAll(const ShredList& list, const ShredHooks& hooks = OnePass())
{
    QList<int> results;
    for (int row = 0; row < list.Count(); ++row)
        results << ShredPath(list.Listed(row), hooks);
    return results;
}

int ResultOf(const ShredList& list, const QList<int>& results, const QByteArray& path)
{
    for (int row = 0; row < list.Count(); ++row)
        if (list.Path(row) == path)
            return results.value(row, -1);
    return -1;
}

// Keys whose records differ between two snapshots, or that only one has.
QSet<QByteArray> Changed(const TreeSnapshot& before, const TreeSnapshot& after)
{
    QSet<QByteArray> changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            changed.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            changed.insert(it.key());
    return changed;
}

// The type of the file system mounted at exactly that point, from the mount table.
QByteArray MountType(const QByteArray& mountPoint)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray type;
    while (!mounts.atEnd()) {
        const QList<QByteArray> fields = mounts.readLine().trimmed().split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() > 4 && fields.at(4) == mountPoint && separator > 0 && separator + 1 < fields.size())
            type = fields.at(separator + 1); // the last mount there is the one seen
    }
    return type;
}

// True while the process sits in openat, waiting for a FIFO's other end.
bool BlockedInOpen(qint64 pid)
{
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    return syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("257 ");
}

} // namespace

class TestShredIdentity : public QObject
{
    Q_OBJECT

private slots:
    // The stand-in renames are checked on whatever file system the temporary
    // folder is on; which file systems get them is measured (NameScrubOf).
    void initTestCase() { FileOps::ForceNameScrub(FileOps::NameScrub::Renames); }
    void initTestCase_data();
    void init();
    void cleanup();

    void foldersAreOpenedWithoutFollowingLinks_data();
    void foldersAreOpenedWithoutFollowingLinks();
    void openat2RefusedFallsBackToComponents();
    void swapBetweenListingAndRun_data();
    void swapBetweenListingAndRun();
    void swapDuringRun();
    void racingSwapperNeverReachesOutside();
    void otherUsersFileIsLeftAlone_data();
    void otherUsersFileIsLeftAlone();
    void ownReadOnlyFileAsOtherUser();
    void blockedFifoWriterStaysBlocked();
    void kernelFileSystemsAreNeverWritten();
    void kernelFileSystemsAreKnown();
    void linksAreNeverOpenedAsTheirTargets();
    void namesThatAreNotUtf8();
    void longPaths_data();
    void longPaths();

private:
    // root/outside/dir/secret.txt and root/outside/file.txt: what a swapped-in
    // link points at. root/listed/box/{keep.txt, sub/secret.txt}: what is listed.
    void MakeTrees();

    QTemporaryDir* m_tmp = nullptr;
    QByteArray m_root;
    QByteArray m_outside;
    QByteArray m_box;
};

// Every test runs twice: folders opened by openat2, and one component at a
// time as on kernels without it.
void TestShredIdentity::initTestCase_data()
{
    AddFolderOpenWays();
}

void TestShredIdentity::init()
{
    UseThisRowsFolderOpenWay();
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    m_root = FileOps::RealFolder(N(m_tmp->path()));
    QVERIFY(!m_root.isEmpty());
    m_outside = m_root + "/outside";
    m_box = m_root + "/listed/box";
}

void TestShredIdentity::cleanup()
{
    FileOps::ForceFolderOpenByComponents(false);
    // rm walks by descriptors: it removes trees deeper than a path can name.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_tmp->path()});
    delete m_tmp;
    m_tmp = nullptr;
}

void TestShredIdentity::MakeTrees()
{
    QVERIFY(MakeDir(m_outside));
    QVERIFY(MakeDir(m_outside + "/dir", 0700));
    QVERIFY(MakeFile(m_outside + "/dir/secret.txt", Pattern(3 * kBlock + 5, 'A'), 0600));
    QVERIFY(MakeFile(m_outside + "/file.txt", Pattern(kBlock + 1, 'K'), 0400));
    QVERIFY(MakeDir(m_root + "/listed"));
    QVERIFY(MakeDir(m_box));
    QVERIFY(MakeDir(m_box + "/sub"));
    QVERIFY(MakeFile(m_box + "/sub/secret.txt", Pattern(3 * kBlock + 5, 'a')));
    QVERIFY(MakeFile(m_box + "/keep.txt", Pattern(2 * kBlock, 'k')));
}

void TestShredIdentity::foldersAreOpenedWithoutFollowingLinks_data()
{
    // A path relative to root, and whether it opens as a folder.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a real folder") << QByteArray("/outside/dir") << true;
    QTest::newRow("a link to a folder, last") << QByteArray("/links/to-dir") << false;
    QTest::newRow("a link to a folder, on the way") << QByteArray("/links/to-outside/dir") << false;
    QTest::newRow("a relative link on the way") << QByteArray("/links/relative/dir") << false;
    QTest::newRow("a regular file") << QByteArray("/outside/file.txt") << false;
    QTest::newRow("nothing of that name") << QByteArray("/outside/none") << false;
}

void TestShredIdentity::foldersAreOpenedWithoutFollowingLinks()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, opens);
    MakeTrees();
    QVERIFY(MakeDir(m_root + "/links"));
    QCOMPARE(::symlink(m_outside + "/dir", m_root + "/links/to-dir"), 0);
    QCOMPARE(::symlink(m_outside, m_root + "/links/to-outside"), 0);
    QCOMPARE(::symlink("../outside", m_root + "/links/relative"), 0);

    for (const FileOps::FolderUse use : {FileOps::FolderUse::Reference, FileOps::FolderUse::List}) {
        const Fd folder = FileOps::OpenFolder(m_root + path, use);
        QCOMPARE(folder.IsValid(), opens);
        if (!opens)
            continue;
        FileOps::EntryStatus opened;
        FileOps::EntryStatus named;
        QVERIFY(FileOps::Status(folder, &opened));
        QVERIFY(FileOps::StatusOfPath(m_root + path, false, &named));
        QCOMPARE(opened.identity.inode, named.identity.inode);
        QCOMPARE(opened.identity.device, named.identity.device);
    }
}

void TestShredIdentity::openat2RefusedFallsBackToComponents()
{
    // Where the kernel refuses openat2 (too old, or a filter), folders still
    // open, and still never through a link.
    QFETCH_GLOBAL(bool, byComponents);
    if (byComponents)
        QSKIP("the fall-back is what the kernel's refusal reaches");
    MakeTrees();
    QCOMPARE(::symlink(m_outside + "/dir", m_root + "/dir-link"), 0);
    for (const int error : {ENOSYS, EPERM}) {
        const int code = RunWithSyscallRefused(SYS_openat2, error, [&] {
            if (!FileOps::OpenFolder(m_outside + "/dir", FileOps::FolderUse::List))
                return 1;
            if (FileOps::OpenFolder(m_root + "/dir-link", FileOps::FolderUse::Reference))
                return 2;
            return 0;
        });
        QCOMPARE(code, 0);
    }
}

void TestShredIdentity::swapBetweenListingAndRun_data()
{
    // What changes after "box" was listed, and which entries (relative to
    // root/listed) the run may then remove: only rows that still name their file.
    QTest::addColumn<QString>("swap");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("a folder on the path becomes a link to outside") << "sub-link" << QStringList{"./box/keep.txt"};
    QTest::newRow("a folder on the path becomes another folder") << "sub-folder" << QStringList{"./box/keep.txt"};
    // The listed file keeps its identity under a second name elsewhere: only
    // the folder's identity tells that this name is not the listed one.
    QTest::newRow("a folder on the path becomes a link to outside, holding a second name of the file")
        << "sub-link-twin" << QStringList{"./box/keep.txt"};
    QTest::newRow("a folder on the path becomes another folder, holding a second name of the file")
        << "sub-folder-twin" << QStringList{"./box/keep.txt"};
    QTest::newRow("the listed file is replaced by another of its name")
        << "file" << QStringList{"./box/sub/secret.txt", "./box/sub"};
    QTest::newRow("the listed folder becomes a link to outside") << "box-link" << QStringList{};
    // The link leads to the very file listed: still not the entry listed.
    QTest::newRow("the listed file is moved and a link to it takes its name")
        << "file-link" << QStringList{"./box/sub/secret.txt", "./box/sub"};
}

void TestShredIdentity::swapBetweenListingAndRun()
{
    QFETCH(QString, swap);
    QFETCH(QStringList, removed);
    MakeTrees();
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(m_box), 1);
    QCOMPARE(list.Count(), 4);

    if (swap == "sub-link") {
        QCOMPARE(::rename(m_box + "/sub", m_box + "/sub.moved"), 0);
        QCOMPARE(::symlink(m_outside + "/dir", m_box + "/sub"), 0);
    } else if (swap == "sub-folder") {
        QCOMPARE(::rename(m_box + "/sub", m_box + "/sub.moved"), 0);
        QVERIFY(MakeDir(m_box + "/sub"));
        QVERIFY(MakeFile(m_box + "/sub/secret.txt", Pattern(100, 'n')));
    } else if (swap == "sub-link-twin") {
        QVERIFY(MakeDir(m_outside + "/twin"));
        QCOMPARE(::link(m_box + "/sub/secret.txt", m_outside + "/twin/secret.txt"), 0);
        QCOMPARE(::rename(m_box + "/sub", m_box + "/sub.moved"), 0);
        QCOMPARE(::symlink(m_outside + "/twin", m_box + "/sub"), 0);
    } else if (swap == "sub-folder-twin") {
        QCOMPARE(::rename(m_box + "/sub", m_box + "/sub.moved"), 0);
        QVERIFY(MakeDir(m_box + "/sub"));
        QCOMPARE(::link(m_box + "/sub.moved/secret.txt", m_box + "/sub/secret.txt"), 0);
    } else if (swap == "file") {
        QCOMPARE(::rename(m_box + "/keep.txt", m_box + "/keep.old"), 0);
        QVERIFY(MakeFile(m_box + "/keep.txt", Pattern(2 * kBlock, 'N')));
    } else if (swap == "file-link") {
        QCOMPARE(::rename(m_box + "/keep.txt", m_box + "/keep.moved"), 0);
        QCOMPARE(::symlink("keep.moved", m_box + "/keep.txt"), 0);
    } else if (swap == "box-link") {
        QCOMPARE(::rename(m_box, m_box + ".moved"), 0);
        QCOMPARE(::symlink(m_outside + "/dir", m_box), 0);
    }
    const TreeSnapshot outsideBefore = Snapshot(m_outside);
    const TreeSnapshot listedBefore = Snapshot(m_root + "/listed");

    const QList<int> results = ShredAll(list);

    QCOMPARE(Snapshot(m_outside), outsideBefore);
    const QSet<QByteArray> changed = Changed(listedBefore, Snapshot(m_root + "/listed"));
    QSet<QByteArray> expected;
    for (const QString& entry : removed)
        expected.insert(N(entry));
    QCOMPARE(changed, expected);
    // Every row whose name now leads elsewhere failed.
    QCOMPARE(results.count(1), removed.size());
}

void TestShredIdentity::swapDuringRun()
{
    MakeTrees();
    QVERIFY(MakeFile(m_box + "/big.bin", Pattern(5 * kBlock, 'b')));
    ShredList list;
    ShredListFiller listFiller(list);
    // The big file first, so the swap lands before the rows under sub.
    QCOMPARE(listFiller.AddPathToList(m_box + "/big.bin"), 1);
    QCOMPARE(listFiller.AddPathToList(m_box), 1);
    QCOMPARE(list.Path(0), m_box + "/big.bin");
    const TreeSnapshot outsideBefore = Snapshot(m_outside);
    const QByteArray moved = m_box + "/sub.moved";

    // The window's event loop turns between blocks; a handler run there (or
    // another program at that moment) swaps a folder for a link.
    bool swapped = false;
    ShredHooks hooks = OnePass();
    hooks.pump = [&] {
        if (swapped)
            return;
        swapped = ::rename(m_box + "/sub", moved) == 0 && ::symlink(m_outside + "/dir", m_box + "/sub") == 0;
    };
    const QList<int> results = ShredAll(list, hooks);

    QVERIFY(swapped);
    QCOMPARE(Snapshot(m_outside), outsideBefore);
    QCOMPARE(ResultOf(list, results, m_box + "/big.bin"), 1);
    QCOMPARE(ResultOf(list, results, m_box + "/keep.txt"), 1);
    QCOMPARE(ResultOf(list, results, m_box + "/sub/secret.txt"), 0);
    QCOMPARE(ResultOf(list, results, m_box + "/sub"), 0);
    QCOMPARE(ReadAll(moved + "/secret.txt"), Pattern(3 * kBlock + 5, 'a'));
    QVERIFY(Exists(m_box + "/sub"));
}

void TestShredIdentity::racingSwapperNeverReachesOutside()
{
    // A child exchanges a real folder and a link to outside as fast as it
    // can, while the list is made and shredded, a few hundred times.
    MakeTrees();
    const TreeSnapshot outsideBefore = Snapshot(m_outside);
    constexpr int kRounds = 300;
    int shredded = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QByteArray box = m_root + "/race" + QByteArray::number(round);
        QVERIFY(MakeDir(box));
        QVERIFY(MakeDir(box + "/sub"));
        QVERIFY(MakeFile(box + "/sub/secret.txt", Pattern(kBlock + 3, 'r')));
        QVERIFY(MakeFile(box + "/sub/note.txt", "n"));
        QCOMPARE(::symlink(m_outside + "/dir", box + "/lnk"), 0);
        const QByteArray a = box + "/sub";
        const QByteArray b = box + "/lnk";

        const pid_t swapper = ::fork();
        QVERIFY(swapper >= 0);
        if (swapper == 0) {
            ::alarm(30);
            for (;;)
                ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
        }
        ShredList list;
        ShredListFiller listFiller(list);
        listFiller.AddPathToList(box);
        shredded += int(ShredAll(list).count(1));
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
    }
    QCOMPARE(Snapshot(m_outside), outsideBefore);
    QVERIFY(shredded > 0); // the rows that kept their files did go
}

void TestShredIdentity::otherUsersFileIsLeftAlone_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::newRow("held open by its owner's process") << true;
    // The lease that tells is the owner's to take: without it, nobody can say
    // that no other process has the file open.
    QTest::newRow("open or not, unknowable") << false;
}

void TestShredIdentity::otherUsersFileIsLeftAlone()
{
    if (::getuid() != 0)
        QSKIP("needs root to act as another user");
    QFETCH(bool, heldOpen);
    QCOMPARE(::chmod(m_root.constData(), 0755), 0);
    const QByteArray shared = m_root + "/shared";
    QVERIFY(MakeDir(shared, 0777));
    const QByteArray file = shared + "/report.doc";
    const QByteArray content = Pattern(4 * kBlock + 9, 'R');
    QVERIFY(MakeFile(file, content, 0666)); // root's, writable by everyone

    QProcess holder;
    if (heldOpen) {
        holder.start("sh", {"-c", "exec 3<\"$1\"; echo ready; exec sleep 60", "sh", QFile::decodeName(file)});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
    }
    const auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });

    // Listed and shredded by another user: a file row with its size, and a
    // run that leaves it as it was, in use.
    const int code = RunAsOtherUser([&] {
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(file) != 1 || list.Count() != 1)
            return 20;
        const bool fileRow = list.Text(0, ShredList::SizeColumn) == QStringLiteral("41");
        ShredOutcome outcome;
        const int result = ShredPath(list.Listed(0), OnePass(), &outcome);
        return result * 10 + (fileRow ? 1 : 0) + (outcome.kind == ShredOutcome::Kind::InUse ? 2 : 0);
    });
    QCOMPARE(code, 3);
    QCOMPARE(ReadAll(file), content);
}

void TestShredIdentity::ownReadOnlyFileAsOtherUser()
{
    if (::getuid() != 0)
        QSKIP("needs root to act as another user");
    QCOMPARE(::chmod(m_root.constData(), 0777), 0); // the other user removes its folder from here
    const QByteArray own = m_root + "/own";
    QVERIFY(MakeDir(own));
    const QByteArray file = own + "/ro.txt";
    QVERIFY(MakeFile(file, Pattern(2 * kBlock + 1, 'o'), 0444));
    QCOMPARE(::link(file.constData(), (m_root + "/ro.link").constData()), 0);
    QCOMPARE(::chown(own.constData(), kOtherUser, kOtherUser), 0);
    QCOMPARE(::chown(file.constData(), kOtherUser, kOtherUser), 0);

    const int code = RunAsOtherUser([&] {
        ShredList list;
        ShredListFiller listFiller(list);
        if (listFiller.AddPathToList(own) != 1 || list.Count() != 2)
            return 20;
        StepRecorder steps;
        steps.ReadBeforeTruncate(QFile::decodeName(m_root + "/ro.link"));
        const QList<int> results = ShredAll(list);
        if (results != QList<int>{1, 1})
            return 21;
        // Overwritten to its last byte before it was cut and removed.
        const QByteArray before = steps.contentBeforeTruncate;
        return before.size() == 2 * kBlock + 1 && before.count('\0') == before.size() ? 0 : 22;
    });
    QCOMPARE(code, 0);
    QVERIFY(!Exists(own));
    QCOMPARE(QFileInfo(QFile::decodeName(m_root + "/ro.link")).size(), 0);
}

void TestShredIdentity::blockedFifoWriterStaysBlocked()
{
    QVERIFY(MakeDir(m_root + "/listed"));
    QVERIFY(MakeDir(m_box));
    QVERIFY(MakeFile(m_box + "/plain.txt", "p"));
    const QByteArray fifo = m_box + "/pipe";
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    const QByteArray marker = m_root + "/written";

    // A writer waiting for a reader: opening the FIFO for reading would let it
    // write and go on.
    QProcess writer;
    writer.start("sh",
                 {"-c", "echo data > \"$1\"; touch \"$2\"", "sh", QFile::decodeName(fifo), QFile::decodeName(marker)});
    QVERIFY(writer.waitForStarted());
    const auto stopWriter = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(BlockedInOpen(writer.processId()), 10000);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(m_box), 1);
    QCOMPARE(list.Count(), 3);
    QVERIFY(BlockedInOpen(writer.processId()));

    const QList<int> results = ShredAll(list);
    QCOMPARE(results, QList<int>({1, 1, 1})); // the FIFO's entry is removed itself, unopened
    QVERIFY(!Exists(m_box));
    QVERIFY(BlockedInOpen(writer.processId()));
    QCOMPARE(writer.state(), QProcess::Running);
    QVERIFY(!Exists(marker));
}

void TestShredIdentity::kernelFileSystemsAreNeverWritten()
{
    // Our own process's name: harmless to read back, and the engine would
    // have to write it to fail.
    const QByteArray comm = "/proc/self/comm";
    const QByteArray name = ReadAll(comm);
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(comm), 1);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Text(0, ShredList::SizeColumn), QStringLiteral("0")); // its size as statx says, never opened
    ShredOutcome outcome;
    QCOMPARE(ShredPath(list.Listed(0), OnePass(), &outcome), 0);
    QCOMPARE(outcome.kind, ShredOutcome::Kind::KernelFileSystem);
    QCOMPARE(ReadAll(comm), name);

    // A message queue on a private mqueue mount: a regular file on a kernel
    // file system, neither written nor removed.
    const QByteArray queues = m_root + "/mqueue";
    QVERIFY(MakeDir(queues));
    if (::mount("ashgrind-test", queues.constData(), "mqueue", 0, nullptr) != 0)
        QSKIP("mounting an mqueue file system needs root");
    // Queues belong to the whole IPC namespace: a name of our own, removed after.
    const QByteArray queue = queues + "/ashgrind-test-" + QByteArray::number(::getpid());
    const int fd = ::open(queue.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(queue.constData());
        ::umount2(queues.constData(), MNT_DETACH);
    });
    ShredList queueList;
    ShredListFiller queueListFiller(queueList);
    QCOMPARE(queueListFiller.AddPathToList(queue), 1);
    QCOMPARE(ShredPath(queueList.Listed(0), OnePass()), 0);
    QVERIFY(Exists(queue));
}

void TestShredIdentity::kernelFileSystemsAreKnown()
{
    // What the file system itself answers for a few real places, against the
    // engine's test (nothing here is written or listed).
    const auto magicOf = [](const QByteArray& path) {
        struct statfs fs;
        return ::statfs(path.constData(), &fs) == 0 ? quint64(fs.f_type) : 0;
    };
    const auto pseudo = [](const QByteArray& path) {
        return FileOps::IsOnPseudoFileSystem(FileOps::OpenFolder(path, FileOps::FolderUse::Reference));
    };
    QCOMPARE(magicOf("/proc/self"), quint64(PROC_SUPER_MAGIC));
    QVERIFY(pseudo(FileOps::RealFolder("/proc/self")));
    if (magicOf("/sys/kernel") == quint64(SYSFS_MAGIC))
        QVERIFY(pseudo("/sys/kernel"));
    QVERIFY(!pseudo(m_root));
    // devtmpfs reports tmpfs's number; a tmpfs beside it is ordinary.
    if (MountType("/dev") == "devtmpfs")
        QVERIFY(pseudo("/dev"));
    if (MountType("/dev/shm") == "tmpfs")
        QVERIFY(!pseudo("/dev/shm"));
}

void TestShredIdentity::linksAreNeverOpenedAsTheirTargets()
{
    // Even when asked for the identity of what a link points at, the link is
    // what is looked at: it is not that file, so nothing is opened.
    MakeTrees();
    const Fd folder = FileOps::OpenFolder(m_outside, FileOps::FolderUse::Reference);
    QVERIFY(folder.IsValid());
    QCOMPARE(::symlink("file.txt", (m_outside + "/file-link").constData()), 0);
    QCOMPARE(::symlink("dir", (m_outside + "/dir-link").constData()), 0);
    FileOps::EntryStatus file;
    FileOps::EntryStatus dir;
    QVERIFY(FileOps::StatusAt(folder, "file.txt", &file));
    QVERIFY(FileOps::StatusAt(folder, "dir", &dir));

    QVERIFY(FileOps::OpenEntry(folder, "file.txt", file.identity).IsValid());
    QVERIFY(!FileOps::OpenEntry(folder, "file-link", file.identity).IsValid());
    QVERIFY(FileOps::OpenSubfolder(folder, "dir", dir.identity, FileOps::FolderUse::List).IsValid());
    QVERIFY(!FileOps::OpenSubfolder(folder, "dir-link", dir.identity, FileOps::FolderUse::List).IsValid());
    QVERIFY(!FileOps::OpenSubfolder(folder, "dir-link", dir.identity, FileOps::FolderUse::Reference).IsValid());
}

void TestShredIdentity::namesThatAreNotUtf8()
{
    const QByteArray folder = m_root + "/caf\xE9";
    QVERIFY(MakeDir(folder));
    const QByteArray file = folder + "/\xFF\xFE report.txt";
    QVERIFY(MakeFile(file, Pattern(kBlock + 2, 'u')));
    QCOMPARE(::link(file.constData(), (m_root + "/kept").constData()), 0);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(folder), 1);
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Path(0), file);
    QCOMPARE(list.Text(0, ShredList::NameColumn), QStringLiteral("\uFFFD\uFFFD report.txt"));
    QCOMPARE(list.Path(1), folder);

    StepRecorder steps;
    steps.ReadBeforeTruncate(QFile::decodeName(m_root + "/kept"));
    QCOMPARE(ShredAll(list), QList<int>({1, 1}));
    QVERIFY(!Exists(folder));
    QCOMPARE(steps.contentBeforeTruncate.count('\0'), kBlock + 2);
    // Both names went through their stand-ins, by their bytes.
    QVERIFY(
        steps.steps.contains(QStringLiteral("rename:%1>0000000000000").arg(QFile::decodeName("\xFF\xFE report.txt"))));
    QVERIFY(steps.steps.contains(QStringLiteral("rename:%1>0000").arg(QFile::decodeName("caf\xE9"))));
    QCOMPARE(QDir(QFile::decodeName(m_root)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"kept"});
}

void TestShredIdentity::longPaths_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("300 bytes") << 300 << true;
    QTest::newRow("4000 bytes") << 4000 << true;
    QTest::newRow("4095 bytes, the longest a path can be") << 4095 << true;
    QTest::newRow("4096 bytes") << 4096 << false;
}

void TestShredIdentity::longPaths()
{
    QFETCH(int, bytes);
    QFETCH(bool, fits);
    // root/deep/<folders of up to 200 bytes>/<file>, the file's path exactly
    // `bytes` long, no name longer than a file system takes.
    const QByteArray top = m_root + "/deep";
    QVERIFY(MakeDir(top));
    QByteArray folder = top;
    while (bytes - folder.size() - 1 > 200) {
        folder += '/' + QByteArray(qMin<qsizetype>(200, bytes - folder.size() - 3), 'd');
        QVERIFY(MakeDir(folder));
    }
    const QByteArray file = folder + '/' + QByteArray(bytes - folder.size() - 1, 'f');
    QCOMPARE(file.size(), bytes);
    // Made relative to its folder: the kernel takes no path this long whole.
    const Fd parent(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = file.mid(folder.size() + 1);
    const int fd = ::openat(parent.Get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "secret", 6), 6);
    ::close(fd);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(top), 1);
    QCOMPARE(list.IsPathInList(file), fits);
    const QList<int> results = ShredAll(list);
    if (fits) {
        // Every row went, the folders last.
        QCOMPARE(results.count(0), 0);
        QVERIFY(!Exists(top));
    } else {
        // Left out, never cut: the file stays, and so do the folders holding it.
        QVERIFY(Exists(top));
        struct stat st;
        QCOMPARE(::fstatat(parent.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW), 0);
        QCOMPARE(st.st_size, 6);
    }
}

QTEST_GUILESS_MAIN(TestShredIdentity)
#include "tst_shredidentity.moc"
