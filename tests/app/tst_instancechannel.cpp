#include "platform/InstanceChannel.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <csignal>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Units(std::initializer_list<char16_t> units)
{
    QByteArray bytes;
    for (const char16_t unit : units) {
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

// Sends from a second thread: the server answers from this thread's event loop,
// which the test keeps running while it waits.
class ThreadedSend
{
public:
    ThreadedSend(const QString& path, const QString& channel)
    {
        m_thread.reset(QThread::create([this, path, channel] {
            m_ok = SendPathToRunningInstance(path, channel, 1, 0);
            m_done = true;
        }));
        m_thread->start();
    }
    ~ThreadedSend() { m_thread->wait(); }
    bool Done() const { return m_done; }
    bool Ok() const { return m_ok; }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
};

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void encodeHandOff_data();
    void encodeHandOff();
    void socketIsUserOnly();
    void goodHandOffArrives_data();
    void goodHandOffArrives();
    void tooLongPathIsNotSent();
    void answerIsHandlerResult();
    void badPeerIsDropped_data();
    void badPeerIsDropped();
    void peerOfAnotherUserIsRefused();
    void staleSocketIsReplaced();
    void closeRemovesChannel();
    void senderGivesUpWithoutServer();

private:
    // Hands path over from another thread; true when the sender saw the answer.
    bool HandOff(const QString& path, const QString& channel);

    QTemporaryDir m_dir;
    QString m_channel;
    QStringList m_received;
    std::unique_ptr<InstanceServer> m_server;
};

void TestInstanceChannel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_channel = m_dir.filePath(QStringLiteral("channel"));
    m_server = std::make_unique<InstanceServer>([this](const QString& path) {
        m_received << path;
        return 0;
    });
    QVERIFY(m_server->Listen(m_channel));
    QCOMPARE(m_server->FullServerName(), m_channel);
}

void TestInstanceChannel::init()
{
    m_received.clear();
}

bool TestInstanceChannel::HandOff(const QString& path, const QString& channel)
{
    ThreadedSend send(path, channel);
    if (!QTest::qWaitFor([&] { return send.Done(); }, kHandOffAnswerWaitMs + 5000))
        return false;
    return send.Ok();
}

void TestInstanceChannel::encodeHandOff_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    QTest::newRow("ascii") << QStringLiteral("/a") << Units({'/', 'a', 0});
    QTest::newRow("chinese") << QStringLiteral("/文件") << Units({'/', 0x6587, 0x4EF6, 0});
    QTest::newRow("surrogate pair") << emoji << Units({0xD83D, 0xDE00, 0});
    const QString longPath = QStringLiteral("/") + QString(299, QLatin1Char('x'));
    QByteArray cut = Units({'/'});
    for (int i = 0; i < 258; ++i)
        cut += Units({'x'});
    QTest::newRow("300 units cut to 259") << longPath << cut + Units({0});
    // The 259th unit would be the first half of a pair: the pair goes whole.
    const QString pairAtCut = QStringLiteral("/") + QString(257, QLatin1Char('y')) + emoji + QStringLiteral("tail");
    QByteArray pairCut = Units({'/'});
    for (int i = 0; i < 257; ++i)
        pairCut += Units({'y'});
    QTest::newRow("pair at the cut") << pairAtCut << pairCut + Units({0});
}

void TestInstanceChannel::encodeHandOff()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeHandOff(path), bytes);
    QVERIFY(EncodeHandOff(path).size() <= kMaxHandOffBytes);
}

void TestInstanceChannel::socketIsUserOnly()
{
    struct stat st = {};
    QCOMPARE(::lstat(QFile::encodeName(m_channel).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
    QCOMPARE(st.st_uid, ::getuid());
}

void TestInstanceChannel::goodHandOffArrives_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("arrives");
    const QString chinese = QStringLiteral("/home/用户/机密 文件.txt");
    const QString emoji = QStringLiteral("/tmp/") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(".txt");
    const QString exact = QStringLiteral("/") + QString(258, QLatin1Char('e'));
    QTest::newRow("plain") << QStringLiteral("/tmp/a.txt") << QStringLiteral("/tmp/a.txt");
    QTest::newRow("chinese and a blank") << chinese << chinese;
    QTest::newRow("surrogate pair") << emoji << emoji;
    QTest::newRow("259 units") << exact << exact;
}

void TestInstanceChannel::goodHandOffArrives()
{
    QFETCH(QString, path);
    QFETCH(QString, arrives);
    QVERIFY(HandOff(path, m_channel));
    QCOMPARE(m_received, QStringList{arrives});
}

void TestInstanceChannel::tooLongPathIsNotSent()
{
    const QString longPath = QStringLiteral("/") + QString(kMaxHandOffUnits, QLatin1Char('l'));
    QVERIFY(!HandOff(longPath, m_channel));
    QVERIFY(HandOff(QStringLiteral("/after"), m_channel));
    QCOMPARE(m_received, QStringList{QStringLiteral("/after")});
}

void TestInstanceChannel::answerIsHandlerResult()
{
    QLocalSocket peer;
    peer.connectToServer(m_channel);
    QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
    peer.write(EncodeHandOff(QStringLiteral("/x")));
    peer.flush();
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.readAll(), QByteArray(4, '\0'));
    QCOMPARE(m_received, QStringList{QStringLiteral("/x")});
}

void TestInstanceChannel::badPeerIsDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stalls");

    QByteArray tooLong;
    for (int i = 0; i < kMaxHandOffUnits + 2; ++i)
        tooLong += Units({'x'});
    tooLong += Units({0});

    QTest::newRow("garbage") << QByteArray(600, '\xA5') << false;
    QTest::newRow("lone low surrogate") << Units({0xDC00, 'a', 0}) << false;
    QTest::newRow("lone high surrogate") << Units({'a', 0xD800, 0}) << false;
    QTest::newRow("no terminator, then silence") << Units({'/', 'a', 'b'}) << true;
    QTest::newRow("more than 260 units") << tooLong << false;
    QTest::newRow("bytes after the terminator") << Units({'/', 'a', 0, '/', 'b', 0}) << false;
    QTest::newRow("one byte after the terminator") << Units({'/', 'a', 0}) + QByteArray(1, '\0') << false;
    QTest::newRow("odd byte count at the terminator") << Units({'/', 'a'}) + QByteArray(1, '\0') << true;
    QTest::newRow("empty path") << Units({0}) << false;
    QTest::newRow("connects and stalls") << QByteArray() << true;
}

void TestInstanceChannel::badPeerIsDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stalls);

    QLocalSocket peer;
    peer.connectToServer(m_channel);
    QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
    if (!bytes.isEmpty()) {
        peer.write(bytes);
        peer.flush();
    }

    // The server keeps serving while the bad peer is still connected.
    QVERIFY(HandOff(QStringLiteral("/good"), m_channel));
    if (stalls) {
        QCoreApplication::processEvents();
        QCOMPARE(peer.state(), QLocalSocket::ConnectedState);
    }

    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kHandOffStallMs + 10000);
    QVERIFY(peer.readAll().isEmpty()); // no answer: the handler never ran for it
    QCOMPARE(m_received, QStringList{QStringLiteral("/good")});

    QVERIFY(HandOff(QStringLiteral("/after"), m_channel));
    QCOMPARE(m_received, (QStringList{QStringLiteral("/good"), QStringLiteral("/after")}));
}

void TestInstanceChannel::peerOfAnotherUserIsRefused()
{
    if (::getuid() != 0)
        QSKIP("needs root to connect as another user");

    // Only here is the channel reachable by others, so that the peer check
    // is the only thing turning the stranger away.
    QTemporaryDir open;
    QVERIFY(open.isValid());
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    const QString channel = open.filePath(QStringLiteral("channel"));
    QStringList received;
    InstanceServer server([&](const QString& path) {
        received << path;
        return 0;
    });
    QVERIFY(server.Listen(channel));
    QVERIFY(::chmod(QFile::encodeName(channel).constData(), 0777) == 0);

    // Everything the child needs is prepared before fork: it only makes system calls.
    const QByteArray message = EncodeHandOff(QStringLiteral("/etc/stranger"));
    const QByteArray socketPath = QFile::encodeName(channel);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.constData(), socketPath.size());

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::alarm(20);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(11);
        if (::write(fd, message.constData(), size_t(message.size())) != message.size())
            ::_exit(12);
        char answer[4];
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, answer + got, sizeof answer - size_t(got));
            if (n <= 0)
                break;
            got += n;
            if (got == sizeof answer)
                break;
        }
        ::_exit(got == sizeof answer ? 1 : 0);
    }

    int status = 0;
    bool reaped = false;
    // Keeps the event loop running (the server must accept) while the child works.
    QVERIFY(QTest::qWaitFor([&] { return reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child); }, 30000));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // connected and sent, then cut off unanswered
    QVERIFY(received.isEmpty());

    QVERIFY(HandOff(QStringLiteral("/mine"), channel));
    QCOMPARE(received, QStringList{QStringLiteral("/mine")});
}

void TestInstanceChannel::staleSocketIsReplaced()
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QString channel = m_dir.filePath(QStringLiteral("stale"));
    const QByteArray socketPath = QFile::encodeName(channel);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(channel));
    QVERIFY(!SendPathToRunningInstance(QStringLiteral("/lost"), channel, 1, 0));

    QStringList received;
    InstanceServer server([&](const QString& path) {
        received << path;
        return 0;
    });
    QVERIFY(server.Listen(channel));
    QVERIFY(HandOff(QStringLiteral("/found"), channel));
    QCOMPARE(received, QStringList{QStringLiteral("/found")});
}

void TestInstanceChannel::closeRemovesChannel()
{
    const QString channel = m_dir.filePath(QStringLiteral("closing"));
    InstanceServer server([](const QString&) { return 0; });
    QVERIFY(server.Listen(channel));
    QVERIFY(server.IsListening());
    server.Close();
    QVERIFY(!server.IsListening());
    QVERIFY(!QFileInfo::exists(channel));
    QVERIFY(!SendPathToRunningInstance(QStringLiteral("/x"), channel, 1, 0));
}

void TestInstanceChannel::senderGivesUpWithoutServer()
{
    const QString channel = m_dir.filePath(QStringLiteral("nobody"));
    QVERIFY(!SendPathToRunningInstance(QStringLiteral("/x"), channel, 3, 10));
    // An empty path is never sent, even to a live channel.
    QVERIFY(!SendPathToRunningInstance(QString(), m_channel, 1, 0));
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
