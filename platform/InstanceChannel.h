#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Fixed names: the single-instance lock file and the running instance's
// channel, both in the user's private runtime folder.
inline constexpr char kInstanceLockName[] = "Tarnwicke_Application_Single_Instance";
inline constexpr char kInstanceChannelName[] = "Tarnwicke_smash_file_mutex_flag";

// The private hand-off format: the path as little-endian UTF-16 code units, at
// most kMaxHandOffUnits of them, then one zero unit. The receiver answers with
// one little-endian 32-bit result (0) once it has handled the path.
constexpr int kMaxHandOffUnits = 259;
constexpr int kMaxHandOffBytes = (kMaxHandOffUnits + 1) * 2;
// A peer that has not sent a complete path by then is dropped.
constexpr int kHandOffStallMs = 3000;
// How long a sender waits for the answer: the receiver may be inside a long
// shred run, which still handles events between blocks.
constexpr int kHandOffAnswerWaitMs = 30000;
// A high surrogate left at the cut is dropped with the rest, so the message
// always stays well-formed UTF-16.
QByteArray EncodeHandOff(const QString& path);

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

// The running instance's end of the channel. Each received path is handed to
// the handler on the owning thread; the peer is answered with its result.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<int(const QString& path)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the named channel, removing a stale socket first.
    bool Listen(const QString& name = QString::fromLatin1(kInstanceChannelName));
    void Close();
    bool IsListening() const;
    QString FullServerName() const;

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);
    void Answer(QLocalSocket* socket, const QString& path);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    // Bytes received so far from each connection still owing a path.
    QHash<QLocalSocket*, QByteArray> m_received;
};

// The later instance's side: connects to the running instance (tries times,
// intervalMs apart), sends the path (cut to kMaxHandOffUnits) and waits until
// the receiver has handled it. Returns true when the answer came.
bool SendPathToRunningInstance(const QString& path, const QString& name = QString::fromLatin1(kInstanceChannelName),
                               int tries = 6, int intervalMs = 500);
