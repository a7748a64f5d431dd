#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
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
// Bytes read from a peer at a time.
constexpr int kReadChunk = 16384;
// A peer with this many answers' bytes unread is not read from until it takes
// them: what a peer can make the window hold stays bounded.
constexpr int kMaxUnsentAnswerBytes = 16384;
// Messages are handled for this long at a time; then the window gets its turn
// and the rest follow on the next round of the event loop.
constexpr int kServeSliceMs = 20;

bool PeerIsOurUser(int fd)
{
    ucred cred = {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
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

// One connected peer. Its notifiers are never deleted inside their own
// signals: they are switched off and left to the event loop.
struct InstanceServer::Peer
{
    Peer(quint64 peerId, Fd peerSocket)
        : id(peerId), socket(std::move(peerSocket)), fd(socket.Get()), deadline(kHandOffStallMs)
    {
    }
    ~Peer()
    {
        for (QSocketNotifier* notifier : {reader, writer}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Sends what it can of the unsent answers; false when the peer failed.
    bool Flush()
    {
        while (!unsent.isEmpty()) {
            const ssize_t n = ::send(fd, unsent.constData(), size_t(unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            unsent.remove(0, n);
            deadline.setRemainingTime(kHandOffStallMs); // it takes its answers
        }
        return true;
    }

    const quint64 id;
    const Fd socket;
    const int fd; // socket's number, for the calls made on it
    // Passes when the peer makes no progress.
    QDeadlineTimer deadline;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr; // made when answers wait
    // Bytes received and not yet handled, from offset consumed on.
    QByteArray received;
    qsizetype consumed = 0;
    QByteArray unsent;     // answers not yet taken
    bool busy = false;     // a handler runs for one of its messages
    bool queued = false;   // the rest of its messages wait for the next round
    bool finished = false; // it sent everything it will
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
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = listener.Get();
    sockaddr_un stagingAddress;
    bool ok = listener && FillAddress(staging, &stagingAddress) &&
              ::bind(fd, reinterpret_cast<sockaddr*>(&stagingAddress), sizeof stagingAddress) == 0 &&
              ::chmod(staging.constData(), S_IRWXU) == 0 && ::listen(fd, kListenBacklog) == 0 &&
              ::rename(staging.constData(), target.constData()) == 0;
    struct stat st = {};
    ok = ok && ::lstat(target.constData(), &st) == 0;
    ::unlink(staging.constData()); // only left when something failed
    ::rmdir(folder.constData());
    if (!ok)
        return false;
    m_listener = std::move(listener);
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
    m_listener.Reset();
}

void InstanceServer::Close()
{
    m_retryTimer.stop();
    m_stallTimer.stop();
    m_peers.clear();
    const bool bound = m_listener.IsValid();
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
    return m_listener.IsValid();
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
    for (int i = 0; i < kAcceptBatch && m_listener; ++i) {
        Fd peer(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer) {
            Admit(std::move(peer));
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

void InstanceServer::Admit(Fd socket)
{
    if (!PeerIsOurUser(socket.Get()))
        return;
    if (m_peers.size() >= size_t(kMaxHandOffPeers)) {
        // Full: the idle peer that made progress longest ago has had far more
        // time than a real sender needs, so it makes room. One whose message
        // is being handled stays; when all are, the newcomer is turned away.
        auto oldest = m_peers.end();
        for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
            if (!(*it)->busy && (oldest == m_peers.end() || (*it)->deadline < (*oldest)->deadline))
                oldest = it;
        }
        if (oldest == m_peers.end())
            return;
        m_peers.erase(oldest);
    }
    auto peer = std::make_shared<Peer>(m_nextPeerId++, std::move(socket));
    const quint64 id = peer->id;
    peer->reader = new QSocketNotifier(peer->fd, QSocketNotifier::Read);
    // Read from the event loop, never from here: a handler may run a nested
    // loop, and this function is called inside the accept loop.
    connect(peer->reader, &QSocketNotifier::activated, this, [this, id] { OnPeerReadable(id); });
    m_peers.push_back(std::move(peer));
    ArmStallTimer();
}

InstanceServer::PeerPtr InstanceServer::FindPeer(quint64 id) const
{
    for (const PeerPtr& peer : m_peers) {
        if (peer->id == id)
            return peer;
    }
    return nullptr;
}

void InstanceServer::DropPeer(quint64 id)
{
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if ((*it)->id == id) {
            m_peers.erase(it); // closes it once nothing else holds it
            ArmStallTimer();
            return;
        }
    }
}

void InstanceServer::OnPeerReadable(quint64 id)
{
    const PeerPtr peer = FindPeer(id);
    if (!peer || peer->busy || peer->queued)
        return;
    char buffer[kReadChunk];
    ssize_t n;
    do {
        n = ::recv(peer->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n < 0) {
        DropPeer(id);
        return;
    }
    if (n == 0) {
        // It sent all it will. Cut short inside a message, or owed nothing
        // more, it is done; else it still gets its answers.
        if (peer->consumed < peer->received.size() || peer->unsent.isEmpty()) {
            DropPeer(id);
            return;
        }
        peer->finished = true;
        UpdateNotifiers(*peer);
        return;
    }
    peer->received.append(buffer, n);
    Serve(peer);
}

void InstanceServer::Serve(const PeerPtr& peer)
{
    const quint64 id = peer->id;
    const QPointer<InstanceServer> self(this);
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        HandOffMessage message;
        qsizetype used = 0;
        const HandOffDecode status =
            DecodeHandOffMessage(QByteArrayView(peer->received).sliced(peer->consumed), &message, &used);
        if (status == HandOffDecode::NeedMore)
            break;
        if (status == HandOffDecode::Invalid) {
            peer->Flush(); // what it was owed before, as far as it goes at once
            DropPeer(id);
            return;
        }
        peer->consumed += used;
        peer->busy = true;
        UpdateNotifiers(*peer);
        const int result = Handle(message);
        if (!self)
            return; // the server went with its window
        peer->busy = false;
        if (!FindPeer(id))
            return; // closed meanwhile
        peer->unsent += EncodeHandOffAnswer(result);
        peer->deadline.setRemainingTime(kHandOffStallMs);
        if (slice.hasExpired(kServeSliceMs)) {
            peer->queued = true;
            QTimer::singleShot(0, this, [this, id] {
                if (const PeerPtr next = FindPeer(id)) {
                    next->queued = false;
                    Serve(next);
                }
            });
            break;
        }
    }
    peer->received.remove(0, peer->consumed);
    peer->consumed = 0;
    if (!peer->Flush()) {
        DropPeer(id);
        return;
    }
    UpdateNotifiers(*peer);
    ArmStallTimer();
}

int InstanceServer::Handle(const HandOffMessage& message)
{
    switch (message.kind) {
    case HandOffKind::Path:
        return m_handler ? m_handler(message.path) : 0;
    case HandOffKind::Activate:
        if (m_activationHandler)
            m_activationHandler(message.activation);
        return 0;
    case HandOffKind::Uri:
        return m_uriHandler ? m_uriHandler(message.uri) : 0;
    }
    return 0;
}

void InstanceServer::OnPeerWritable(quint64 id)
{
    const PeerPtr peer = FindPeer(id);
    if (!peer)
        return;
    if (!peer->Flush() || (peer->finished && peer->unsent.isEmpty())) {
        DropPeer(id);
        return;
    }
    UpdateNotifiers(*peer);
    ArmStallTimer();
}

void InstanceServer::UpdateNotifiers(Peer& peer)
{
    const bool reading = !peer.busy && !peer.queued && !peer.finished && peer.unsent.size() < kMaxUnsentAnswerBytes;
    peer.reader->setEnabled(reading);
    const bool writing = !peer.unsent.isEmpty();
    if (writing && !peer.writer) {
        peer.writer = new QSocketNotifier(peer.fd, QSocketNotifier::Write);
        const quint64 id = peer.id;
        connect(peer.writer, &QSocketNotifier::activated, this, [this, id] { OnPeerWritable(id); });
    }
    if (peer.writer)
        peer.writer->setEnabled(writing);
}

void InstanceServer::ArmStallTimer()
{
    // A peer whose message is being handled is not stalled: the handler is.
    const Peer* first = nullptr;
    for (const PeerPtr& peer : m_peers) {
        if (!peer->busy && (!first || peer->deadline < first->deadline))
            first = peer.get();
    }
    if (!first) {
        m_stallTimer.stop();
        return;
    }
    m_stallTimer.start(int(qMax<qint64>(0, first->deadline.remainingTime())));
}

void InstanceServer::OnStallTimer()
{
    std::erase_if(m_peers, [](const PeerPtr& peer) { return !peer->busy && peer->deadline.hasExpired(); });
    ArmStallTimer();
}
