#include "platform/InstanceChannel.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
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

QByteArray Repeat(const QByteArray& piece, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

sockaddr_un AddressOf(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), qMin(size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

ino_t InodeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Lowers the soft limit on open files to the lowest free descriptor number,
// so that no new descriptor can be had, until destroyed.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(lowest);
        m_ok = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0 &&
               ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0 && errno == EMFILE;
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved = {};
    bool m_ok = false;
};

// Sends from a second thread: the server answers from this thread's event loop,
// which the test keeps running while it waits.
class ThreadedSend
{
public:
    ThreadedSend(const QByteArray& path, const QString& channel)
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
    void unfitPathIsNotSent_data();
    void unfitPathIsNotSent();
    void answerIsHandlerResult();
    void badPeerIsDropped_data();
    void badPeerIsDropped();
    void peersAreBounded();
    void listensAgainAfterAcceptFails_data();
    void listensAgainAfterAcceptFails();
    void peerOfAnotherUserIsRefused();
    void staleSocketIsReplaced();
    void closeRemovesChannel();
    void senderGivesUpWithoutServer();

private:
    // Hands path over from another thread; true when the sender saw the answer.
    bool HandOff(const QByteArray& path, const QString& channel);

    QTemporaryDir m_dir;
    QString m_channel;
    QList<QByteArray> m_received;
    std::unique_ptr<InstanceServer> m_server;
};

void TestInstanceChannel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_channel = m_dir.filePath(QStringLiteral("channel"));
    m_server = std::make_unique<InstanceServer>([this](const QByteArray& path) {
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

bool TestInstanceChannel::HandOff(const QByteArray& path, const QString& channel)
{
    ThreadedSend send(path, channel);
    if (!QTest::qWaitFor([&] { return send.Done(); }, kHandOffAnswerWaitMs + 5000))
        return false;
    return send.Ok();
}

void TestInstanceChannel::encodeHandOff_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("/a") << Units({'/', 'a', 0});
    QTest::newRow("chinese") << QByteArray("/文件") << Units({'/', 0x6587, 0x4EF6, 0});
    QTest::newRow("surrogate pair") << QByteArray("/\xF0\x9F\x98\x80") << Units({'/', 0xD83D, 0xDE00, 0});
    // Bytes that are not UTF-8 travel one unit each, as U+DC00 + byte.
    QTest::newRow("latin-1 byte") << QByteArray("/caf\xE9") << Units({'/', 'c', 'a', 'f', 0xDCE9, 0});
    QTest::newRow("cut sequence") << QByteArray("/\xE6\x96") << Units({'/', 0xDCE6, 0xDC96, 0});
    const QByteArray longest = "/" + QByteArray(NativePath::kMaxPathBytes - 2, 'x');
    QTest::newRow("4095 bytes, not cut") << longest
                                         << Units({'/'}) + Repeat(Units({'x'}), longest.size() - 1) + Units({0});
}

void TestInstanceChannel::encodeHandOff()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeHandOff(path), bytes);
    QVERIFY(EncodeHandOff(path).size() <= kMaxHandOffBytes);
    QCOMPARE(DecodeHandOff(bytes.chopped(2)), path);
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
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plain") << QByteArray("/tmp/a.txt");
    QTest::newRow("chinese and a blank") << QByteArray("/home/用户/机密 文件.txt");
    QTest::newRow("surrogate pair") << QByteArray("/tmp/\xF0\x9F\x98\x80.txt");
    // U+10080: a pair whose second half lies in the escape range.
    QTest::newRow("pair half in the escape range") << QByteArray("/tmp/\xF0\x90\x82\x80");
    QTest::newRow("latin-1 name") << QByteArray("/tmp/caf\xE9.txt");
    QTest::newRow("invalid bytes only") << QByteArray("/\x80\xFF\xC0\xAF");
    QTest::newRow("text that looks escaped") << QByteArray("/tmp/\xED\xB3\xA9"); // U+DCE9 as UTF-8: invalid
    QTest::newRow("4095 bytes") << "/" + QByteArray(NativePath::kMaxPathBytes - 2, 'e');
    QTest::newRow("4095 bytes of chinese") << "/ab" + Repeat("文", (NativePath::kMaxPathBytes - 4) / 3);
}

void TestInstanceChannel::goodHandOffArrives()
{
    QFETCH(QByteArray, path);
    QVERIFY(HandOff(path, m_channel));
    QCOMPARE(m_received, QList<QByteArray>{path});
}

void TestInstanceChannel::unfitPathIsNotSent_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("4096 bytes") << "/" + QByteArray(NativePath::kMaxPathBytes - 1, 'l');
    QTest::newRow("relative") << QByteArray("notes.txt");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("zero byte") << QByteArray("/a\0b", 4);
}

void TestInstanceChannel::unfitPathIsNotSent()
{
    QFETCH(QByteArray, path);
    QVERIFY(!HandOff(path, m_channel));
    QVERIFY(HandOff("/after", m_channel));
    QCOMPARE(m_received, QList<QByteArray>{"/after"});
}

void TestInstanceChannel::answerIsHandlerResult()
{
    QLocalSocket peer;
    peer.connectToServer(m_channel);
    QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
    peer.write(EncodeHandOff("/x"));
    peer.flush();
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.readAll(), QByteArray(4, '\0'));
    QCOMPARE(m_received, QList<QByteArray>{"/x"});
}

void TestInstanceChannel::badPeerIsDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stalls");

    QTest::newRow("garbage past the largest message") << QByteArray(kMaxHandOffBytes + 2, '\xA5') << false;
    QTest::newRow("garbage, then silence") << QByteArray(600, '\xA5') << true;
    QTest::newRow("lone high surrogate") << Units({'/', 'a', 0xD800, 0}) << false;
    QTest::newRow("lone low surrogate below the escapes") << Units({'/', 0xDC7F, 'a', 0}) << false;
    QTest::newRow("lone low surrogate above the escapes") << Units({'/', 0xDD00, 0}) << false;
    // The sender never escapes a byte of valid UTF-8: "é" as two escapes.
    QTest::newRow("escaped valid UTF-8") << Units({'/', 0xDCC3, 0xDCA9, 0}) << false;
    QTest::newRow("relative path") << Units({'a', '/', 'b', 0}) << false;
    QTest::newRow("more than 4095 units")
        << Units({'/'}) + Repeat(Units({'x'}), kMaxHandOffUnits) + Units({0}) << false;
    // 4095 units, but 12285 bytes once decoded: no path of the kernel's.
    QTest::newRow("decodes past 4095 bytes")
        << Units({'/'}) + Repeat(Units({0x6587}), kMaxHandOffUnits - 1) + Units({0}) << false;
    QTest::newRow("no terminator, then silence") << Units({'/', 'a', 'b'}) << true;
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
    QVERIFY(HandOff("/good", m_channel));
    if (stalls) {
        QCoreApplication::processEvents();
        QCOMPARE(peer.state(), QLocalSocket::ConnectedState);
    }

    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kHandOffStallMs + 10000);
    QVERIFY(peer.readAll().isEmpty()); // no answer: the handler never ran for it
    QCOMPARE(m_received, QList<QByteArray>{"/good"});

    QVERIFY(HandOff("/after", m_channel));
    QCOMPARE(m_received, (QList<QByteArray>{"/good", "/after"}));
}

void TestInstanceChannel::peersAreBounded()
{
    // Many more silent peers than are served at once, all accepted in turn:
    // each one past the bound drops the one connected longest.
    constexpr int kPeers = 5 * kMaxHandOffPeers;
    const sockaddr_un address = AddressOf(m_channel);
    std::vector<int> peers;
    auto closeAll = qScopeGuard([&] {
        for (const int fd : peers)
            ::close(fd);
    });
    while (int(peers.size()) < kPeers) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        // A full backlog refuses at once; the server then takes some in.
        while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            QCOMPARE(errno, EAGAIN);
            QCoreApplication::processEvents();
        }
        peers.push_back(fd);
    }
    const auto closedByServer = [](int fd) {
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    // That one is dropped when the last is taken in.
    QTRY_VERIFY(closedByServer(peers[size_t(kPeers - kMaxHandOffPeers - 1)]));
    QCOMPARE(m_server->PeerCount(), kMaxHandOffPeers);
    for (int i = 0; i < kPeers; ++i)
        QVERIFY2(closedByServer(peers[size_t(i)]) == (i < kPeers - kMaxHandOffPeers), qPrintable(QString::number(i)));

    QVERIFY(HandOff("/good", m_channel));
    QCOMPARE(m_received, QList<QByteArray>{"/good"});
    // The good peer took the place of the oldest silent one.
    QVERIFY(closedByServer(peers[size_t(kPeers - kMaxHandOffPeers)]));
}

void TestInstanceChannel::listensAgainAfterAcceptFails_data()
{
    QTest::addColumn<bool>("folderAway");
    QTest::newRow("at once") << false;
    QTest::newRow("once its folder is back") << true;
}

void TestInstanceChannel::listensAgainAfterAcceptFails()
{
    QFETCH(bool, folderAway);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("run"));
    const QString away = base.filePath(QStringLiteral("away"));
    QVERIFY(QDir().mkdir(folder));
    const QString channel = folder + QStringLiteral("/channel");
    QList<QByteArray> received;
    InstanceServer server([&](const QByteArray& path) {
        received << path;
        return 0;
    });
    QVERIFY(server.Listen(channel));
    const ino_t first = InodeOf(channel);

    // A peer's descriptor is made first; then accepting it fails for want of
    // one, which makes the server give its socket up.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    QVERIFY(peer >= 0);
    auto closePeer = qScopeGuard([peer] { ::close(peer); });
    if (folderAway) // nowhere to put a fresh socket until it is back
        QVERIFY(QDir().rename(folder, away));
    {
        NoFreeDescriptors exhausted;
        QVERIFY(exhausted.Ok());
        const sockaddr_un address = AddressOf((folderAway ? away : folder) + QStringLiteral("/channel"));
        QCOMPARE(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QTRY_VERIFY(folderAway ? !server.IsListening() : InodeOf(channel) != first);
    }
    if (folderAway) {
        QVERIFY(QDir().rename(away, folder));
        QTRY_VERIFY(server.IsListening());
    }

    QVERIFY(InodeOf(channel) != first);
    struct stat st = {};
    QCOMPARE(::lstat(QFile::encodeName(channel).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
    QVERIFY(HandOff("/after", channel));
    QCOMPARE(received, QList<QByteArray>{"/after"});
    // Nothing of the staging is left beside the socket.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("channel")});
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
    QList<QByteArray> received;
    InstanceServer server([&](const QByteArray& path) {
        received << path;
        return 0;
    });
    QVERIFY(server.Listen(channel));
    QVERIFY(::chmod(QFile::encodeName(channel).constData(), 0777) == 0);

    // Everything the child needs is prepared before fork: it only makes system calls.
    const QByteArray message = EncodeHandOff("/etc/stranger");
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

    QVERIFY(HandOff("/mine", channel));
    QCOMPARE(received, QList<QByteArray>{"/mine"});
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
    QVERIFY(!SendPathToRunningInstance("/lost", channel, 1, 0));

    QList<QByteArray> received;
    InstanceServer server([&](const QByteArray& path) {
        received << path;
        return 0;
    });
    QVERIFY(server.Listen(channel));
    QVERIFY(HandOff("/found", channel));
    QCOMPARE(received, QList<QByteArray>{"/found"});
}

void TestInstanceChannel::closeRemovesChannel()
{
    const QString channel = m_dir.filePath(QStringLiteral("closing"));
    InstanceServer server([](const QByteArray&) { return 0; });
    QVERIFY(server.Listen(channel));
    QVERIFY(server.IsListening());
    server.Close();
    QVERIFY(!server.IsListening());
    QVERIFY(!QFileInfo::exists(channel));
    QVERIFY(!SendPathToRunningInstance("/x", channel, 1, 0));
}

void TestInstanceChannel::senderGivesUpWithoutServer()
{
    const QString channel = m_dir.filePath(QStringLiteral("nobody"));
    QVERIFY(!SendPathToRunningInstance("/x", channel, 3, 10));
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
