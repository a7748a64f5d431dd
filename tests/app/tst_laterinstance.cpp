#include "platform/InstanceChannel.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The built executable started as a later instance while this test process is
// the running one: it holds the lock and serves the channel in a private
// runtime folder shared with its children.
class TestLaterInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pathArrives_data();
    void pathArrives();
    void withoutPathNothingArrives_data();
    void withoutPathNothingArrives();
    void deliveredWhileFirstIsComingUp();
    void givesUpWhenFirstNeverListens();
    void twoRealInstances();

private:
    QProcessEnvironment Environment(const QString& runtime) const;
    void Start(QProcess& process, const QStringList& arguments, const QString& runtime) const;
    // Serves the channel until the process ends; its exit code, or -1 when it
    // crashed or did not end.
    int WaitForExit(QProcess& process) const;

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
    QString m_workPath;
    QStringList m_received;
    InstanceServer m_server{[this](const QByteArray& path) {
        m_received << QFile::decodeName(path);
        return 0;
    }};
};

QProcessEnvironment TestLaterInstance::Environment(const QString& runtime) const
{
    // The platform (offscreen under CTest) comes with the environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void TestLaterInstance::Start(QProcess& process, const QStringList& arguments, const QString& runtime) const
{
    process.setProgram(QStringLiteral(ASHGRIND_EXECUTABLE));
    process.setArguments(arguments);
    process.setProcessEnvironment(Environment(runtime));
    process.setWorkingDirectory(m_workPath);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
}

int TestLaterInstance::WaitForExit(QProcess& process) const
{
    // A later instance shows no window and ends by itself; one that stays is a
    // failure, not a wait. The bound covers the sender's retries.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestLaterInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_work.isValid());
    m_workPath = QDir(m_work.path()).canonicalPath();
    // A link whose target lies elsewhere: a path through it must stay as given.
    QVERIFY(QDir(m_workPath).mkdir(QStringLiteral("real")));
    QVERIFY(QFile::link(m_workPath + QStringLiteral("/real"), m_workPath + QStringLiteral("/link")));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(AcquireInstanceLock());
    QVERIFY(QFileInfo::exists(m_runtime.filePath(QStringLiteral("Tarnwicke_Application_Single_Instance"))));
}

void TestLaterInstance::init()
{
    if (!m_server.IsListening())
        QVERIFY(m_server.Listen());
    QCOMPARE(m_server.FullServerName(), m_runtime.filePath(QStringLiteral("Tarnwicke_smash_file_mutex_flag")));
    m_received.clear();
}

void TestLaterInstance::pathArrives_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("arrives");
    const QString here = m_workPath + QLatin1Char('/');
    const QString chinese = QStringLiteral("/home/用户/机密 文件.txt");
    const QString longPath = QStringLiteral("/") + QString(4095, QLatin1Char('q'));
    QTest::newRow("absolute") << QStringLiteral("/srv/data/report.txt") << QStringLiteral("/srv/data/report.txt");
    QTest::newRow("chinese with a blank") << chinese << chinese;
    QTest::newRow("absolute, dots kept") << QStringLiteral("/a/./b/../c") << QStringLiteral("/a/./b/../c");
    QTest::newRow("relative") << QStringLiteral("notes.txt") << here + QStringLiteral("notes.txt");
    QTest::newRow("relative with dot-dot")
        << QStringLiteral("sub/../notes.txt") << here + QStringLiteral("sub/../notes.txt");
    QTest::newRow("relative through a link") << QStringLiteral("link/x.txt") << here + QStringLiteral("link/x.txt");
    // Too long to hand over whole: nothing is sent rather than a cut path.
    QTest::newRow("4096 bytes, not sent") << longPath << QString();
}

void TestLaterInstance::pathArrives()
{
    QFETCH(QString, argument);
    QFETCH(QString, arrives);
    QProcess later;
    Start(later, {argument}, m_runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(m_received, arrives.isEmpty() ? QStringList() : QStringList{arrives});
}

void TestLaterInstance::withoutPathNothingArrives_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("empty argument") << QStringList{QString()};
}

void TestLaterInstance::withoutPathNothingArrives()
{
    QFETCH(QStringList, arguments);
    QProcess later;
    Start(later, arguments, m_runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    // A send is synchronous: had one been made, it would have been served
    // before the process could end.
    QCoreApplication::processEvents();
    QVERIFY(m_received.isEmpty());
}

void TestLaterInstance::deliveredWhileFirstIsComingUp()
{
    // The lock is held but the channel is not there yet, as while the first
    // instance's dialog is still initialising.
    m_server.Close();
    QProcess later;
    Start(later, {QStringLiteral("/late/arrival")}, m_runtime.path());
    QTest::qWait(1200);
    QVERIFY(m_server.Listen());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(m_received, QStringList{QStringLiteral("/late/arrival")});
}

void TestLaterInstance::givesUpWhenFirstNeverListens()
{
    m_server.Close();
    QProcess later;
    Start(later, {QStringLiteral("/nobody/listens")}, m_runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QVERIFY(m_received.isEmpty());
}

void TestLaterInstance::twoRealInstances()
{
    // Both real: a first instance of its own, in a runtime folder of its own.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString kept = m_workPath + QStringLiteral("/keep.txt");
    const QString other = m_workPath + QStringLiteral("/other.txt");
    for (const QString& path : {kept, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }

    QProcess first;
    Start(first, {kept}, runtime.path());
    QVERIFY(first.waitForStarted());
    const QString channel = runtime.filePath(QStringLiteral("Tarnwicke_smash_file_mutex_flag"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(channel) || first.state() == QProcess::NotRunning, 20000);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(runtime.filePath(QStringLiteral("Tarnwicke_Application_Single_Instance"))));

    QProcess later;
    Start(later, {other}, runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The first instance's dialog serves its channel: a hand-off is answered.
    QVERIFY(SendPathToRunningInstance(QFile::encodeName(other), channel, 1, 0));
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished());
    for (const QString& path : {kept, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
    }
    QVERIFY(m_received.isEmpty());
}

QTEST_GUILESS_MAIN(TestLaterInstance)
#include "tst_laterinstance.moc"
