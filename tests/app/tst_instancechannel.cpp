#include "HandOffUnits.h"

#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using HandOffUnits::Repeat;
using HandOffUnits::Units;

namespace {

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

// Sends a batch over one connection from a second thread, as a later launch does.
class ThreadedBatch
{
public:
    ThreadedBatch(const QList<QByteArray>& messages, const QString& channel)
    {
        m_thread.reset(QThread::create([this, messages, channel] {
            m_answered = SendToRunningInstance(messages, channel, 1, 0);
            m_done = true;
        }));
        m_thread->start();
    }
    ~ThreadedBatch() { m_thread->wait(); }
    bool Done() const { return m_done; }
    int Answered() const { return m_answered; }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_answered{-1};
};

// The peer's end was closed by the server (its unread data may still wait).
bool ClosedByServer(int fd)
{
    pollfd entry = {fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP));
}

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void socketIsUserOnly();
    void goodHandOffArrives_data();
    void goodHandOffArrives();
    void unfitPathIsNotSent_data();
    void unfitPathIsNotSent();
    void answerIsHandlerResult();
    void badPeerIsDropped_data();
    void badPeerIsDropped();
    void batchArrivesInOrder();
    void answersFollowTheMessages();
    void badMessageAfterGoodOnesCutsOff_data();
    void badMessageAfterGoodOnesCutsOff();
    void unreadAnswersHoldReadingBack();
    void nestedLoopInHandler();
    void closeDuringHandler();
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
    // Every message in the order handled: "P" + path, or "A" + id + '|' + token.
    QList<QByteArray> m_handled;
    // The answer for a path; 0 unless a test says otherwise.
    std::function<int(const QByteArray&)> m_result;
    std::unique_ptr<InstanceServer> m_server;
};

void TestInstanceChannel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_channel = m_dir.filePath(QStringLiteral("channel"));
    m_server = std::make_unique<InstanceServer>([this](const QByteArray& path) {
        m_received << path;
        m_handled << "P" + path;
        return m_result ? m_result(path) : 0;
    });
    m_server->SetActivationHandler([this](const ActivationRequest& request) {
        m_handled << "A" + request.startupId + '|' + request.activationToken;
    });
    QVERIFY(m_server->Listen(m_channel));
    QCOMPARE(m_server->FullServerName(), m_channel);
}

void TestInstanceChannel::init()
{
    m_received.clear();
    m_handled.clear();
    m_result = nullptr;
}

bool TestInstanceChannel::HandOff(const QByteArray& path, const QString& channel)
{
    ThreadedSend send(path, channel);
    if (!QTest::qWaitFor([&] { return send.Done(); }, kHandOffAnswerWaitMs + 5000))
        return false;
    return send.Ok();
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
    peer.write(EncodePathMessage("/x"));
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
    QTest::newRow("unknown kind") << Units({u'Q', '/', 'a', 0}) << false;
    QTest::newRow("the old format, without a kind") << Units({'/', 'a', 0}) << false;
    QTest::newRow("lone high surrogate") << Units({u'P', '/', 'a', 0xD800, 0}) << false;
    QTest::newRow("escaped valid UTF-8") << Units({u'P', '/', 0xDCC3, 0xDCA9, 0}) << false;
    QTest::newRow("relative path") << Units({u'P', 'a', '/', 'b', 0}) << false;
    QTest::newRow("more than 4095 units")
        << Units({u'P', '/'}) + Repeat(Units({'x'}), kMaxHandOffUnits) + Units({0}) << false;
    QTest::newRow("empty path") << Units({u'P', 0}) << false;
    QTest::newRow("control character in a startup id") << Units({u'A', 'a', 0x1B, 0, 0}) << false;
    QTest::newRow("token past its limit")
        << Units({u'A', 0}) + Repeat(Units({'t'}), kMaxActivationUnits + 1) + Units({0}) << false;
    QTest::newRow("no terminator, then silence") << Units({u'P', '/', 'a', 'b'}) << true;
    QTest::newRow("odd byte count at the terminator") << Units({u'P', '/', 'a'}) + QByteArray(1, '\0') << true;
    QTest::newRow("activation cut short, then silence") << Units({u'A', 'x', 0}) << true;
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

void TestInstanceChannel::batchArrivesInOrder()
{
    // As a later launch sends them, and more: an activation between paths
    // keeps its place too.
    QList<QByteArray> messages = {EncodeActivateMessage({"launch_TIME42", "token-1"})};
    QList<QByteArray> expected = {"Alaunch_TIME42|token-1"};
    for (int i = 0; i < 3000; ++i) {
        const QByteArray path = "/batch/" + QByteArray::number(i) + "/文件 名";
        messages << EncodePathMessage(path);
        expected << "P" + path;
        if (i == 1500) {
            messages << EncodeActivateMessage({});
            expected << "A|";
        }
    }
    ThreadedBatch send(messages, m_channel);
    QVERIFY(QTest::qWaitFor([&] { return send.Done(); }, 60000));
    QCOMPARE(send.Answered(), messages.size());
    QCOMPARE(m_handled, expected);
    // Done with it once the sender has closed.
    QTRY_COMPARE(m_server->PeerCount(), 0);
}

void TestInstanceChannel::answersFollowTheMessages()
{
    m_result = [](const QByteArray& path) { return int(path.size()); };
    QLocalSocket peer;
    peer.connectToServer(m_channel);
    QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
    peer.write(EncodePathMessage("/x") + EncodeActivateMessage({}) + EncodePathMessage("/long/er") +
               EncodePathMessage("/mid"));
    peer.flush();
    QTRY_COMPARE(peer.bytesAvailable(), qint64(4 * kHandOffAnswerBytes));
    const QByteArray answers = peer.readAll();
    QCOMPARE(answers,
             EncodeHandOffAnswer(2) + EncodeHandOffAnswer(0) + EncodeHandOffAnswer(8) + EncodeHandOffAnswer(4));
    QCOMPARE(m_received, (QList<QByteArray>{"/x", "/long/er", "/mid"}));
}

void TestInstanceChannel::badMessageAfterGoodOnesCutsOff_data()
{
    QTest::addColumn<QByteArray>("tail");
    const QByteArray never = EncodePathMessage("/never");
    QTest::newRow("unknown kind") << Units({u'Q', 0}) + never;
    QTest::newRow("relative path") << Units({u'P', 'c', 0}) + never;
    QTest::newRow("a path cut short, then silence") << Units({u'P', '/', 'c'});
}

void TestInstanceChannel::badMessageAfterGoodOnesCutsOff()
{
    QFETCH(QByteArray, tail);
    QLocalSocket peer;
    peer.connectToServer(m_channel);
    QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
    peer.write(EncodePathMessage("/a") + EncodePathMessage("/b") + tail);
    peer.flush();
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kHandOffStallMs + 10000);
    // What came before was handled and answered; nothing after.
    QCOMPARE(peer.readAll(), EncodeHandOffAnswer(0) + EncodeHandOffAnswer(0));
    QCOMPARE(m_received, (QList<QByteArray>{"/a", "/b"}));
}

void TestInstanceChannel::unreadAnswersHoldReadingBack()
{
    // A peer that keeps sending and never reads its answers: once they pile
    // up the server stops reading from it, and cuts it off when it makes no
    // more progress. Other launches are served all the while.
    const sockaddr_un address = AddressOf(m_channel);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    auto closeFd = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const QByteArray message = EncodePathMessage("/f");
    const QByteArray block = Repeat(message, 512);
    qint64 sentBytes = 0;
    int refusals = 0;
    // Stops once the server has taken nothing for many turns of its loop:
    // every buffer between the two is full.
    while (refusals < 200 && sentBytes < (qint64(64) << 20)) {
        const qsizetype offset = qsizetype(sentBytes % block.size());
        const ssize_t n = ::send(fd, block.constData() + offset, size_t(block.size() - offset), MSG_NOSIGNAL);
        if (n > 0) {
            sentBytes += n;
            refusals = 0;
        } else {
            QCOMPARE(errno, EAGAIN);
            ++refusals;
            QCoreApplication::processEvents();
        }
    }
    QVERIFY2(sentBytes < (qint64(64) << 20), "the server read on without end");
    const qsizetype handled = m_received.size();
    QVERIFY(handled < sentBytes / message.size());

    QVERIFY(HandOff("/good", m_channel));
    QCOMPARE(m_received.size(), handled + 1);
    QCOMPARE(m_received.last(), QByteArray("/good"));
    QTRY_VERIFY_WITH_TIMEOUT(ClosedByServer(fd), kHandOffStallMs + 10000);
}

void TestInstanceChannel::nestedLoopInHandler()
{
    // The first path's handler runs a nested event loop, as a message box
    // does: the rest of its batch waits for it, and another launch is served
    // meanwhile.
    bool inside = false;
    bool reentered = false;
    bool otherServed = false;
    std::unique_ptr<ThreadedSend> other;
    m_result = [&](const QByteArray& path) {
        if (inside && path.startsWith("/after"))
            reentered = true;
        if (path == "/nest") {
            inside = true;
            other = std::make_unique<ThreadedSend>("/other", m_channel);
            otherServed = QTest::qWaitFor([&] { return other->Done(); }, 30000) && other->Ok();
            inside = false;
        }
        return 0;
    };
    ThreadedBatch send({EncodePathMessage("/nest"), EncodePathMessage("/after-1"), EncodePathMessage("/after-2")},
                       m_channel);
    QVERIFY(QTest::qWaitFor([&] { return send.Done(); }, 60000));
    QCOMPARE(send.Answered(), 3);
    QVERIFY(otherServed);
    QVERIFY(!reentered);
    QCOMPARE(m_received, (QList<QByteArray>{"/nest", "/other", "/after-1", "/after-2"}));
}

void TestInstanceChannel::closeDuringHandler()
{
    // The window closes while a handler runs (its channel with it): the rest
    // of the batch is dropped and nothing of the server is touched after.
    const QString channel = m_dir.filePath(QStringLiteral("closing-mid-batch"));
    QList<QByteArray> received;
    std::unique_ptr<InstanceServer> server;
    server = std::make_unique<InstanceServer>([&](const QByteArray& path) {
        received << path;
        server->Close();
        QCoreApplication::processEvents();
        return 0;
    });
    QVERIFY(server->Listen(channel));
    ThreadedBatch send({EncodePathMessage("/first"), EncodePathMessage("/second"), EncodePathMessage("/third")},
                       channel);
    QVERIFY(QTest::qWaitFor([&] { return send.Done(); }, 60000));
    QCOMPARE(send.Answered(), 0);
    QCOMPARE(received, QList<QByteArray>{"/first"});
    QVERIFY(!server->IsListening());
    QCOMPARE(server->PeerCount(), 0);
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
    const QByteArray message = EncodePathMessage("/etc/stranger");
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
