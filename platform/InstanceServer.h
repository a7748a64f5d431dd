#pragma once

#include "platform/Fd.h"
#include "platform/HandOffFormat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// A peer that makes no progress for this long (no whole message handled, no
// answer taken) is dropped.
constexpr int kHandOffStallMs = 3000;
// Peers served at once. A new peer past this drops the idle one that made
// progress longest ago: a real sender keeps talking, so that one is the most
// stalled.
constexpr int kMaxHandOffPeers = 32;

// The running instance's end of the channel (HandOffFormat.h). Each message
// is handed to its handler on the owning thread, in the order the peer sent
// them, and the peer is answered with the result. Any number of peers over
// time, at most kMaxHandOffPeers at once; nothing here ever waits for a peer,
// and a handler may run a nested event loop.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // A received path: native bytes, absolute. Returns the answer.
    using Handler = std::function<int(const QByteArray& path)>;
    // A request to bring the window forward.
    using ActivationHandler = std::function<void(const ActivationRequest& request)>;
    // A received URI (ASCII). Returns the answer.
    using UriHandler = std::function<int(const QByteArray& uri)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    void SetActivationHandler(ActivationHandler handler) { m_activationHandler = std::move(handler); }
    void SetUriHandler(UriHandler handler) { m_uriHandler = std::move(handler); }

    // Listens on the named channel, replacing a stale socket.
    bool Listen(const QString& name = QString::fromLatin1(kInstanceChannelName));
    // Stops listening, drops every peer and removes the socket.
    void Close();
    bool IsListening() const;
    QString FullServerName() const;
    // Peers connected and not yet done.
    int PeerCount() const { return int(m_peers.size()); }

private:
    struct Peer;
    using PeerPtr = std::shared_ptr<Peer>;

    bool Bind();
    void CloseListener();
    void ListenAgain();
    void OnAcceptable();
    void Admit(Fd socket);
    PeerPtr FindPeer(quint64 id) const;
    void DropPeer(quint64 id);
    void OnPeerReadable(quint64 id);
    void OnPeerWritable(quint64 id);
    void Serve(const PeerPtr& peer);
    int Handle(const HandOffMessage& message);
    void UpdateNotifiers(Peer& peer);
    void OnStallTimer();
    void ArmStallTimer();

    Handler m_handler;
    ActivationHandler m_activationHandler;
    UriHandler m_uriHandler;
    QString m_path; // the socket's path while the channel is open
    Fd m_listener;
    QSocketNotifier* m_acceptNotifier = nullptr;
    // The socket file we put at m_path, so that Close removes ours only.
    quint64 m_socketDev = 0;
    quint64 m_socketIno = 0;
    // Connected peers, in the order they came.
    std::vector<PeerPtr> m_peers;
    quint64 m_nextPeerId = 1;
    QTimer m_stallTimer;
    QTimer m_retryTimer;
};
