#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections waiting to be accepted. A flood fills it; senders then wait in
// connect while it drains, which takes a few milliseconds.
constexpr int kListenBacklog = 64;
// Connections accepted in one go before the window gets its turn again; the
// rest are taken on the next round.
constexpr int kAcceptBatch = 64;
// When a fresh socket cannot be made at once, it is tried again this often.
constexpr int kListenRetryMs = 500;

bool PeerIsOurUser(int fd)
{
    ucred cred = {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

// Offset of the first zero unit at or after from (even), or -1.
qsizetype TerminatorOffset(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return i;
    }
    return -1;
}

bool FillAddress(const QByteArray& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

// One connected peer. Its notifier is never deleted inside its own signal:
// it is switched off and left to the event loop.
struct InstanceServer::Peer
{
    Peer(quint64 peerId, int peerFd) : id(peerId), fd(peerFd), deadline(kHandOffStallMs) {}
    ~Peer()
    {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        ::close(fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const quint64 id;
    const int fd;
    QDeadlineTimer deadline;
    QSocketNotifier* notifier = nullptr;
    // Bytes received so far, and how far they hold no terminator.
    QByteArray received;
    qsizetype scanned = 0;
};

InstanceServer::InstanceServer(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &InstanceServer::OnStallTimer);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kListenRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &InstanceServer::ListenAgain);
}

InstanceServer::~InstanceServer()
{
    Close();
}

bool InstanceServer::Listen(const QString& name)
{
    Close();
    m_path = RuntimePath(name);
    if (m_path.isEmpty() || !Bind()) {
        m_path.clear();
        return false;
    }
    return true;
}

bool InstanceServer::Bind()
{
    const QByteArray target = QFile::encodeName(m_path);
    sockaddr_un address;
    if (!FillAddress(target, &address))
        return false;
    // Bound inside a fresh private folder beside the target and renamed into
    // place once it is user-only and listening: under its name it is never
    // reachable with wider rights, nor refusing. The rename also replaces a
    // socket a crashed instance left behind.
    QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath()) + "/.channel-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const QByteArray staging = folder + "/s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un stagingAddress;
    bool ok = fd >= 0 && FillAddress(staging, &stagingAddress) &&
              ::bind(fd, reinterpret_cast<sockaddr*>(&stagingAddress), sizeof stagingAddress) == 0 &&
              ::chmod(staging.constData(), S_IRWXU) == 0 && ::listen(fd, kListenBacklog) == 0 &&
              ::rename(staging.constData(), target.constData()) == 0;
    struct stat st = {};
    ok = ok && ::lstat(target.constData(), &st) == 0;
    ::unlink(staging.constData()); // only left when something failed
    ::rmdir(folder.constData());
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketDev = st.st_dev;
    m_socketIno = st.st_ino;
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &InstanceServer::OnAcceptable);
    return true;
}

void InstanceServer::CloseListener()
{
    if (m_acceptNotifier) {
        m_acceptNotifier->setEnabled(false);
        m_acceptNotifier->deleteLater();
        m_acceptNotifier = nullptr;
    }
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

void InstanceServer::Close()
{
    m_retryTimer.stop();
    m_stallTimer.stop();
    m_peers.clear();
    const bool bound = m_listenFd >= 0;
    CloseListener();
    if (bound) {
        // Ours only: a socket someone else has put there since stays.
        const QByteArray target = QFile::encodeName(m_path);
        struct stat st = {};
        if (::lstat(target.constData(), &st) == 0 && quint64(st.st_dev) == m_socketDev &&
            quint64(st.st_ino) == m_socketIno)
            ::unlink(target.constData());
    }
    m_path.clear();
}

bool InstanceServer::IsListening() const
{
    return m_listenFd >= 0;
}

QString InstanceServer::FullServerName() const
{
    return m_path;
}

void InstanceServer::ListenAgain()
{
    if (m_path.isEmpty())
        return; // closed meanwhile
    // The old socket goes first: when descriptors ran out, its own is the one
    // the new socket needs. Its backlog goes with it.
    CloseListener();
    if (!Bind())
        m_retryTimer.start();
}

void InstanceServer::OnAcceptable()
{
    for (int i = 0; i < kAcceptBatch && m_listenFd >= 0; ++i) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Admit(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue; // that one peer is gone; the socket is fine
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Out of descriptors or memory, or anything else: the socket is
            // given up for a fresh one rather than left deaf.
            ListenAgain();
        }
        return;
    }
}

void InstanceServer::Admit(int fd)
{
    if (!PeerIsOurUser(fd)) {
        ::close(fd);
        return;
    }
    // Full: the peer connected longest has had far more time than a real
    // sender needs, so it makes room.
    if (m_peers.size() >= size_t(kMaxHandOffPeers))
        m_peers.erase(m_peers.begin());
    auto peer = std::make_unique<Peer>(m_nextPeerId++, fd);
    peer->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    const quint64 id = peer->id;
    // Read from the event loop, never from here: the handler may run a nested
    // loop, and this function is called inside the accept loop.
    connect(peer->notifier, &QSocketNotifier::activated, this, [this, id] { OnPeerReadable(id); });
    m_peers.push_back(std::move(peer));
    ArmStallTimer();
}

std::unique_ptr<InstanceServer::Peer> InstanceServer::TakePeer(quint64 id)
{
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if ((*it)->id == id) {
            std::unique_ptr<Peer> peer = std::move(*it);
            const bool oldest = it == m_peers.begin();
            m_peers.erase(it);
            if (oldest)
                ArmStallTimer();
            return peer;
        }
    }
    return nullptr;
}

void InstanceServer::DropPeer(quint64 id)
{
    TakePeer(id); // closes it, unanswered
}

void InstanceServer::OnPeerReadable(quint64 id)
{
    Peer* peer = nullptr;
    for (const auto& candidate : m_peers) {
        if (candidate->id == id)
            peer = candidate.get();
    }
    if (!peer)
        return; // already answered or dropped
    char buffer[kMaxHandOffBytes + 1];
    // One byte more than the largest message tells a longer one apart.
    const size_t room = size_t(kMaxHandOffBytes + 1 - peer->received.size());
    ssize_t n;
    do {
        n = ::recv(peer->fd, buffer, room, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        DropPeer(id); // gone, or failed, before its path was whole
        return;
    }
    peer->received.append(buffer, n);
    if (peer->received.size() > kMaxHandOffBytes) {
        DropPeer(id);
        return;
    }
    const qsizetype end = TerminatorOffset(peer->received, peer->scanned);
    if (end < 0) {
        peer->scanned = peer->received.size() & ~qsizetype(1);
        return; // wait for more, up to the stall deadline
    }
    // The terminator must be the last thing sent.
    const QByteArray path = end + 2 == peer->received.size() ? DecodeHandOff(peer->received.first(end)) : QByteArray();
    if (path.isEmpty()) {
        DropPeer(id);
        return;
    }
    Answer(TakePeer(id), path);
}

void InstanceServer::Answer(std::unique_ptr<Peer> peer, const QByteArray& path)
{
    peer->notifier->setEnabled(false);
    // The handler may run a nested event loop; the peer is ours alone now, and
    // nothing after the call touches the server.
    const qint32 result = m_handler ? m_handler(path) : 0;
    const char answer[4] = {char(result & 0xff), char((result >> 8) & 0xff), char((result >> 16) & 0xff),
                            char((result >> 24) & 0xff)};
    // Four bytes always fit an unused socket buffer; a peer that left is no error.
    ssize_t n;
    do {
        n = ::send(peer->fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
}

void InstanceServer::ArmStallTimer()
{
    if (m_peers.empty()) {
        m_stallTimer.stop();
        return;
    }
    m_stallTimer.start(int(qMax<qint64>(0, m_peers.front()->deadline.remainingTime())));
}

void InstanceServer::OnStallTimer()
{
    // Every peer has the same allowance, so the oldest expire first.
    while (!m_peers.empty() && m_peers.front()->deadline.hasExpired())
        m_peers.erase(m_peers.begin());
    ArmStallTimer();
}
