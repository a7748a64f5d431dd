// The real program as the running instance, with the usual soft limit of 1024
// open files, under floods of hostile peers from a child process: after each,
// a good hand-off must still arrive.

#include "ChannelFlood.h"

#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(ChannelFlood::Kind)

namespace {

ino_t InodeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Soft and hard open-file limits of a running process, from /proc.
QPair<QByteArray, QByteArray> OpenFileLimits(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            const QList<QByteArray> fields = line.mid(int(qstrlen("Max open files"))).simplified().split(' ');
            if (fields.size() >= 2)
                return {fields[0], fields[1]};
        }
    }
    return {};
}

int OpenDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestChannelFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void openFileLimitIsRaised();
    void goodHandOffAfterFlood_data();
    void goodHandOffAfterFlood();

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_files;
    QString m_channel;
    QProcess m_first;
    ino_t m_socket = 0;
    int m_baseDescriptors = 0;
};

void TestChannelFlood::initTestCase()
{
    QVERIFY(m_runtime.isValid() && m_files.isValid());
    m_channel = m_runtime.filePath(QString::fromLatin1(kInstanceChannelName));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // offscreen, from CTest
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_first.setProgram(QStringLiteral(ASHGRIND_EXECUTABLE));
    m_first.setProcessEnvironment(env);
    m_first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_first.setChildProcessModifier([] {
        rlimit limit = {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = qMin<rlim_t>(1024, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    m_first.start();
    QVERIFY(m_first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_channel) || m_first.state() != QProcess::Running, 20000);
    QCOMPARE(m_first.state(), QProcess::Running);
    // Its channel is served: a first hand-off is answered.
    QVERIFY(SendPathToRunningInstance(QFile::encodeName(m_files.filePath(QStringLiteral("first"))), m_channel));
    m_socket = InodeOf(m_channel);
    m_baseDescriptors = OpenDescriptors(m_first.processId());
    QVERIFY(m_baseDescriptors > 0);
}

void TestChannelFlood::cleanupTestCase()
{
    m_first.kill();
    m_first.waitForFinished();
}

void TestChannelFlood::openFileLimitIsRaised()
{
    const auto [soft, hard] = OpenFileLimits(m_first.processId());
    QVERIFY(!hard.isEmpty());
    QCOMPARE(soft, hard);
}

void TestChannelFlood::goodHandOffAfterFlood_data()
{
    QTest::addColumn<ChannelFlood::Kind>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("5,000 that stall") << ChannelFlood::Kind::Stall << 5000;
    QTest::newRow("1,000 that connect and close") << ChannelFlood::Kind::ConnectClose << 1000;
    QTest::newRow("garbage from 2,000 peers") << ChannelFlood::Kind::Garbage << 2000;
}

void TestChannelFlood::goodHandOffAfterFlood()
{
    QFETCH(ChannelFlood::Kind, kind);
    QFETCH(int, count);

    rlimit limit = {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (kind == ChannelFlood::Kind::Stall && limit.rlim_max < rlim_t(count + 64))
        QSKIP("the hard limit on open files is too low for the flood to hold its connections");

    ChannelFlood::Flood flood;
    QVERIFY(flood.Start(kind, count, QFile::encodeName(m_channel)));
    QCOMPARE(flood.WaitDone(120000), count);
    QCOMPARE(m_first.state(), QProcess::Running);
    // What the flood still holds costs the program a bounded number of
    // descriptors: a peer past the bound drops the oldest.
    QVERIFY2(OpenDescriptors(m_first.processId()) <= m_baseDescriptors + kMaxHandOffPeers + 4,
             qPrintable(QString::number(OpenDescriptors(m_first.processId()))));

    // Sent the way a later launch sends it, retries included.
    const QByteArray good = QFile::encodeName(m_files.filePath(QStringLiteral("good ")) + QTest::currentDataTag());
    QVERIFY(SendPathToRunningInstance(good, m_channel));
    QCOMPARE(m_first.state(), QProcess::Running);
    QCOMPARE(flood.End(), 0);
    // Descriptors never ran out, so the socket never had to be remade.
    QCOMPARE(InodeOf(m_channel), m_socket);
}

QTEST_GUILESS_MAIN(TestChannelFlood)
#include "tst_channelflood.moc"
