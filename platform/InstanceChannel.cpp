#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each connection attempt of a sender; a missing or refused socket fails at once.
constexpr int kConnectWaitMs = 1000;

bool PeerIsOurUser(qintptr fd)
{
    ucred cred = {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

// Offset of the first zero unit, or -1 when none has arrived yet.
qsizetype TerminatorOffset(const QByteArray& bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return i;
    }
    return -1;
}

// Decodes little-endian units; false on an unpaired surrogate.
bool DecodeUnits(const QByteArray& bytes, qsizetype units, QString* path)
{
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const auto lo = uchar(bytes[2 * i]);
        const auto hi = uchar(bytes[2 * i + 1]);
        text[i] = QChar(char16_t(lo | (hi << 8)));
    }
    for (qsizetype i = 0; i < units; ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= units || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return false;
        }
    }
    *path = text;
    return true;
}

} // namespace

QByteArray EncodeHandOff(const QString& path)
{
    qsizetype units = qMin(path.size(), qsizetype(kMaxHandOffUnits));
    if (units < path.size() && units > 0 && path[units - 1].isHighSurrogate())
        --units;
    QByteArray bytes;
    bytes.reserve((units + 1) * 2);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = path[i].unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

InstanceServer::InstanceServer(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

InstanceServer::~InstanceServer()
{
    Close();
}

bool InstanceServer::Listen(const QString& name)
{
    Close();
    const QString path = RuntimePath(name);
    if (path.isEmpty())
        return false;
    // A socket left behind by a crashed instance would make listen fail.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Qt binds in a private temporary folder, sets the mode, then renames the
    // socket into place, so it is never reachable with wider rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

void InstanceServer::Close()
{
    if (!m_server)
        return;
    // Deleting the server closes it (removing the socket file) and its
    // connections; their destroyed() handlers still find this object whole.
    delete m_server;
    m_server = nullptr;
    m_received.clear();
}

bool InstanceServer::IsListening() const
{
    return m_server && m_server->isListening();
}

QString InstanceServer::FullServerName() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void InstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsOurUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt then buffers no more than one byte past the largest message.
        socket->setReadBufferSize(kMaxHandOffBytes + 1);
        m_received.insert(socket, QByteArray());
        connect(socket, &QObject::destroyed, this, [this, socket] { m_received.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A stalled peer must not keep its connection for ever; nothing here
        // waits for it, the event loop runs on.
        auto* stall = new QTimer(socket);
        stall->setObjectName(QStringLiteral("stall"));
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        stall->start(kHandOffStallMs);
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    const auto it = m_received.find(socket);
    if (it == m_received.end())
        return; // already answered or dropped
    QByteArray& bytes = it.value();
    bytes += socket->read(kMaxHandOffBytes + 1 - bytes.size());
    if (bytes.size() > kMaxHandOffBytes) {
        Drop(socket);
        return;
    }
    const qsizetype end = TerminatorOffset(bytes);
    if (end < 0)
        return; // wait for more, up to the stall timer
    QString path;
    // The terminator must be the last thing sent, and the path not empty.
    if (end + 2 != bytes.size() || end == 0 || !DecodeUnits(bytes, end / 2, &path)) {
        Drop(socket);
        return;
    }
    Answer(socket, path);
}

void InstanceServer::Drop(QLocalSocket* socket)
{
    m_received.remove(socket);
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::Answer(QLocalSocket* socket, const QString& path)
{
    m_received.remove(socket);
    if (auto* stall = socket->findChild<QTimer*>(QStringLiteral("stall")))
        stall->stop();
    // The handler may run a nested event loop; the peer may be gone after it.
    const QPointer<QLocalSocket> guard(socket);
    const qint32 result = m_handler ? m_handler(path) : 0;
    if (!guard)
        return;
    const char answer[4] = {char(result & 0xff), char((result >> 8) & 0xff), char((result >> 16) & 0xff),
                            char((result >> 24) & 0xff)};
    socket->write(answer, sizeof answer);
    socket->flush();
    socket->disconnectFromServer();
}

bool SendPathToRunningInstance(const QString& path, const QString& name, int tries, int intervalMs)
{
    // A longer path is not handed over at all: cut to fit, it would name
    // another file, which could then be listed and shredded in its place.
    if (path.isEmpty() || path.size() > kMaxHandOffUnits)
        return false;
    const QString serverPath = RuntimePath(name);
    if (serverPath.isEmpty())
        return false;
    QLocalSocket socket;
    // The running instance may still be starting: its channel appears once its
    // dialog has initialised.
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            QThread::msleep(qMax(0, intervalMs));
        socket.connectToServer(serverPath);
        if (socket.waitForConnected(kConnectWaitMs))
            break;
        socket.abort();
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    socket.write(EncodeHandOff(path));
    const QDeadlineTimer deadline(kHandOffAnswerWaitMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return true;
}
