#pragma once

#include "platform/NativePath.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// Fixed names: the single-instance lock file and the running instance's
// channel, both in the user's private runtime folder.
inline constexpr char kInstanceLockName[] = "Tarnwicke_Application_Single_Instance";
inline constexpr char kInstanceChannelName[] = "Tarnwicke_smash_file_mutex_flag";

// The private hand-off format: the path's transport text
// (NativePath::ToTransport) as little-endian UTF-16 code units, then one zero
// unit. The receiver answers with one little-endian 32-bit result (0) once it
// has handled the path. Each byte of a path gives at most one unit, so a path
// the kernel takes (at most kMaxPathBytes - 1 bytes) always fits whole.
constexpr int kMaxHandOffUnits = NativePath::kMaxPathBytes - 1;
constexpr int kMaxHandOffBytes = (kMaxHandOffUnits + 1) * 2;
// A peer that has not sent a complete path by then is dropped.
constexpr int kHandOffStallMs = 3000;
// How long a sender waits for the answer: the receiver may be inside a long
// shred run, which still handles events between blocks.
constexpr int kHandOffAnswerWaitMs = 30000;
// Peers served at once. A new peer past this drops the one connected longest:
// a real sender says its path at once, so that one is the most stalled.
constexpr int kMaxHandOffPeers = 32;

// True for what the channel carries: an absolute path that fits PATH_MAX.
bool IsHandOffPath(const QByteArray& path);
// The message for path: its transport text's units and the zero unit.
QByteArray EncodeHandOff(const QByteArray& path);
// The path named by a message's units before its terminator, or an empty
// array when they are not exactly what EncodeHandOff makes of a hand-off path
// (stray surrogates outside the escape range, escapes of valid UTF-8, a
// relative or too long path).
QByteArray DecodeHandOff(const QByteArray& units);

// The user's runtime folder ($XDG_RUNTIME_DIR when it is a private folder of
// ours, else a 0700 folder of our own under the temporary folder). Empty when
// no such folder can be had.
QString UserRuntimeDir();

// A real folder (not a link) owned by this user with no group or other bits.
bool IsPrivateDir(const QString& path);
// Creates path as a 0700 folder when it is missing; true when it then is a
// private folder of ours. An existing folder is never changed.
bool EnsurePrivateDir(const QString& path);

// Where a named lock or channel lives: an absolute name as it is, else the
// name inside UserRuntimeDir(). Empty when there is no runtime folder.
QString RuntimePath(const QString& name);

// Takes the single-instance lock for the life of the process. Returns false
// when another process holds it; a crash releases it.
bool AcquireInstanceLock(const QString& name = QString::fromLatin1(kInstanceLockName));

// The running instance's end of the channel. Each received path (native
// bytes, absolute) is handed to the handler on the owning thread; the peer is
// answered with its result. Any number of peers over time, at most
// kMaxHandOffPeers at once; nothing here ever waits for a peer.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<int(const QByteArray& path)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the named channel, replacing a stale socket.
    bool Listen(const QString& name = QString::fromLatin1(kInstanceChannelName));
    // Stops listening, drops every peer and removes the socket.
    void Close();
    bool IsListening() const;
    QString FullServerName() const;
    // Peers connected and still owing their path.
    int PeerCount() const { return int(m_peers.size()); }

private:
    struct Peer;

    bool Bind();
    void CloseListener();
    void ListenAgain();
    void OnAcceptable();
    void Admit(int fd);
    void OnPeerReadable(quint64 id);
    std::unique_ptr<Peer> TakePeer(quint64 id);
    void DropPeer(quint64 id);
    void OnStallTimer();
    void ArmStallTimer();
    void Answer(std::unique_ptr<Peer> peer, const QByteArray& path);

    Handler m_handler;
    QString m_path; // the socket's path while the channel is open
    int m_listenFd = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    // The socket file we put at m_path, so that Close removes ours only.
    quint64 m_socketDev = 0;
    quint64 m_socketIno = 0;
    // Connected peers still owing a path, oldest first.
    std::vector<std::unique_ptr<Peer>> m_peers;
    quint64 m_nextPeerId = 1;
    QTimer m_stallTimer;
    QTimer m_retryTimer;
};

// The later instance's side: connects to the running instance (tries times,
// intervalMs apart), sends the path and waits until the receiver has handled
// it. Returns true when the answer came; false, with nothing sent, for a path
// IsHandOffPath refuses. Plain blocking socket calls: it needs no event loop
// and no application object.
bool SendPathToRunningInstance(const QByteArray& path, const QString& name = QString::fromLatin1(kInstanceChannelName),
                               int tries = 6, int intervalMs = 500);
