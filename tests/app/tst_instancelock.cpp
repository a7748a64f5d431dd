/*
 * Tests the single-instance machinery: picking a per-user runtime folder, refusing folders that
 * are not private, and taking an exclusive lock file. Each test runs with TMPDIR pointed at a
 * fresh temporary folder made in init and undone in cleanup, which is where the expected fallback
 * folder "ashgrind-<uid>" is looked for. The helpers build candidate folders of several kinds and
 * read back their modes. The data-driven tests use them to check which candidates UserRuntimeDir
 * and EnsurePrivateDir accept, and that refused ones are left exactly as found. The lock tests
 * start bash, flock and sh to hold the lock from outside, probe it, or list a child's inherited
 * descriptors.
 */
#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symlink reports its own mode rather than its target's. A path that cannot be
// stat'ed yields 0, which makes any mode comparison fail instead of reading garbage.
mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Needed because mkdir and file creation are filtered by the umask. The "open" kind gets 0755 only
// through this call, and the "file" kind gets a definite 0600.
bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Builds one kind of candidate folder at path: "private", "open" (0755),
// "link" (to a private folder), "file", "foreign" (another user's), "missing".
bool MakeCandidate(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("missing"))
        return true;
    if (kind == QLatin1String("private"))
        return ::mkdir(name.constData(), 0700) == 0;
    if (kind == QLatin1String("open"))
        return ::mkdir(name.constData(), 0700) == 0 && SetMode(path, 0755);
    if (kind == QLatin1String("link")) {
        // The link points at a folder that would pass the private check on its own. A refusal must
        // therefore come from its being a link.
        const QByteArray target = name + "-target";
        return ::mkdir(target.constData(), 0700) == 0 && ::symlink(target.constData(), name.constData()) == 0;
    }
    if (kind == QLatin1String("file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && SetMode(path, 0600);
    }
    if (kind == QLatin1String("foreign"))
        return ::mkdir(name.constData(), 0700) == 0 && ::chown(name.constData(), 65534, 65534) == 0;
    // An unknown kind fails, so a misspelt data row trips the QVERIFY rather than testing nothing.
    return false;
}

} // namespace

class TestInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void runtimeDirIsXdgWhenPrivate_data();
    void runtimeDirIsXdgWhenPrivate();
    void ownFolderIsCheckedNotAdopted_data();
    void ownFolderIsCheckedNotAdopted();
    void withoutRuntimeFolderActsAlone();
    void lockHeldByAnotherProcess();
    void lockIsNotInherited();
    void lockFileNotCreatableCountsAsAlone();

private:
    // qgetenv gives a null array when the variable is unset. cleanup relies on this to tell unset
    // from set-to-empty.
    QByteArray m_savedXdg;
    QByteArray m_savedTmp;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestInstanceLock::init()
{
    m_savedXdg = qgetenv("XDG_RUNTIME_DIR");
    m_savedTmp = qgetenv("TMPDIR");
    // The fallback folder goes into a temporary folder of this test, never /tmp.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
}

void TestInstanceLock::cleanup()
{
    // Setting first and then unsetting when the saved value was null restores an originally unset
    // variable exactly.
    qputenv("XDG_RUNTIME_DIR", m_savedXdg);
    if (m_savedXdg.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", m_savedTmp);
    if (m_savedTmp.isNull())
        qunsetenv("TMPDIR");
    // Deleted only after TMPDIR points back, so nothing still refers to the removed folder.
    m_tmp.reset();
}

void TestInstanceLock::runtimeDirIsXdgWhenPrivate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usesXdg");
    QTest::newRow("private") << QStringLiteral("private") << true;
    QTest::newRow("open to others") << QStringLiteral("open") << false;
    QTest::newRow("link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
    // An empty kind stands for XDG_RUNTIME_DIR being unset altogether.
    QTest::newRow("unset") << QString() << false;
}

void TestInstanceLock::runtimeDirIsXdgWhenPrivate()
{
    QFETCH(QString, kind);
    QFETCH(bool, usesXdg);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString xdg = base.filePath(QStringLiteral("runtime"));
    if (kind.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        QVERIFY(MakeCandidate(kind, xdg));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
    }

    // With XDG refused, the expected folder is the fallback named with the uid inside this test's
    // TMPDIR.
    const QString own = m_tmp->filePath(QStringLiteral("ashgrind-%1").arg(::getuid()));
    const QString expected = usesXdg ? xdg : own;
    QCOMPARE(UserRuntimeDir(), expected);
    // Whichever folder is chosen must end up private with mode exactly 0700, including a freshly
    // created fallback.
    QVERIFY(IsPrivateDir(expected));
    QCOMPARE(ModeOf(expected) & 07777, mode_t(0700));
    QCOMPARE(RuntimePath(QString::fromLatin1(kInstanceLockName)),
             expected + QStringLiteral("/Tarnwicke_Application_Single_Instance"));
    // An absolute name is returned unchanged rather than placed under the runtime folder.
    QCOMPARE(RuntimePath(QStringLiteral("/abs/name")), QStringLiteral("/abs/name"));
}

void TestInstanceLock::ownFolderIsCheckedNotAdopted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing: created") << QStringLiteral("missing") << true;
    QTest::newRow("private") << QStringLiteral("private") << true;
    QTest::newRow("open to others") << QStringLiteral("open") << false;
    QTest::newRow("link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("another user's") << QStringLiteral("foreign") << false;
}

void TestInstanceLock::ownFolderIsCheckedNotAdopted()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    if (kind == QLatin1String("foreign") && ::getuid() != 0)
        QSKIP("needs root to make a folder of another user");

    const QString path = m_tmp->filePath(QStringLiteral("candidate"));
    QVERIFY(MakeCandidate(kind, path));
    struct stat before = {};
    ::lstat(QFile::encodeName(path).constData(), &before);

    QCOMPARE(EnsurePrivateDir(path), accepted);
    if (accepted) {
        QCOMPARE(ModeOf(path) & 07777, mode_t(0700));
    } else {
        // Refused as it was found: no mode or owner change.
        struct stat after = {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
    }

    // The same folder as the fallback runtime folder.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = m_tmp->filePath(QStringLiteral("ashgrind-%1").arg(::getuid()));
    // Moving the same candidate into the fallback location checks that UserRuntimeDir applies the
    // same rules there. A refusal yields an empty name, never some other folder.
    QCOMPARE(::rename(QFile::encodeName(path).constData(), QFile::encodeName(own).constData()), 0);
    QCOMPARE(UserRuntimeDir(), accepted ? own : QString());
}

void TestInstanceLock::withoutRuntimeFolderActsAlone()
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = m_tmp->filePath(QStringLiteral("ashgrind-%1").arg(::getuid()));
    QVERIFY(MakeCandidate(QStringLiteral("open"), own));
    // The fallback is open to others, so there is no runtime folder and every runtime path comes
    // back empty.
    QCOMPARE(UserRuntimeDir(), QString());
    QCOMPARE(RuntimePath(QStringLiteral("x")), QString());

    // Without a folder the lock still counts as won, while listening and sending both fail, so the
    // program runs alone.
    QVERIFY(AcquireInstanceLock());
    InstanceServer server([](const QByteArray&) { return 0; });
    QVERIFY(!server.Listen());
    QVERIFY(!SendPathToRunningInstance("/x", QString::fromLatin1(kInstanceChannelName), 1, 0));
    // Nothing was put into the folder that is not ours.
    QVERIFY(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
}

void TestInstanceLock::lockHeldByAnotherProcess()
{
    const QString lock = m_tmp->filePath(QStringLiteral("held"));
    QProcess holder;
    // The shell keeps the locked descriptor and becomes sleep: one process,
    // whose death is the only thing that frees the lock.
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>\"$1\" && flock -n 9 && echo held && exec sleep 120"),
                  QStringLiteral("holder"), lock});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // Output may arrive in pieces, so it is accumulated. Probing starts only after flock has
    // really succeeded.
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held"), 10000);

    QVERIFY(!AcquireInstanceLock(lock));
    QVERIFY(!AcquireInstanceLock(lock));

    holder.kill(); // a crash releases it
    QVERIFY(holder.waitForFinished());
    QVERIFY(AcquireInstanceLock(lock));
    // Held by us now: asking again from this process still succeeds...
    QVERIFY(AcquireInstanceLock(lock));
    // ...while another process is refused.
    QCOMPARE(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}), 1);
}

void TestInstanceLock::lockIsNotInherited()
{
    const QString lock = m_tmp->filePath(QStringLiteral("not-inherited"));
    QVERIFY(AcquireInstanceLock(lock));
    QProcess child;
    // In sh -c, $$ is the child shell itself, so the listing shows exactly the descriptors it
    // inherited. The lock path being absent shows the lock descriptor does not cross exec.
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd")});
    QVERIFY(child.waitForFinished());
    const QByteArray fds = child.readAllStandardOutput();
    QVERIFY(fds.contains("->")); // the listing worked
    QVERIFY2(!fds.contains(QFile::encodeName(lock)), fds.constData());
}

void TestInstanceLock::lockFileNotCreatableCountsAsAlone()
{
    // The parent folder does not exist, so the lock file cannot be created. This still returns
    // true, letting the program run as a lone instance.
    QVERIFY(AcquireInstanceLock(m_tmp->filePath(QStringLiteral("no-such-folder/lock"))));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
