#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// Each connection attempt of a sender: a missing socket or one nobody listens
// on fails at once; a full backlog is waited for this long.
constexpr int kConnectWaitMs = 1000;

class SocketFd
{
public:
    SocketFd() = default;
    ~SocketFd() { Reset(); }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

void SleepMs(int ms)
{
    timespec left = {ms / 1000, long(ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// A connected socket to address, or -1.
int Connect(const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // On a Unix socket the send timeout also bounds a connect that waits for
    // room in the receiver's backlog.
    const timeval wait = {kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for events on fd until the deadline; false when it passed first.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry = {fd, events, 0};
        const int rc = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool IsHandOffPath(const QByteArray& path)
{
    return NativePath::Fits(path) && path.startsWith('/') && !path.contains('\0');
}

QByteArray EncodeHandOff(const QByteArray& path)
{
    const QString text = NativePath::ToTransport(path);
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

QByteArray DecodeHandOff(const QByteArray& units)
{
    if (units.size() % 2 != 0 || units.size() / 2 > kMaxHandOffUnits)
        return QByteArray();
    QString text(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(units[2 * i]) | (uchar(units[2 * i + 1]) << 8)));
    const QByteArray path = NativePath::FromTransport(text);
    // Only the sender's own form is taken: anything else (a lone surrogate
    // outside U+DC80..U+DCFF, an escaped byte that belongs to valid UTF-8)
    // does not come back unchanged.
    if (NativePath::ToTransport(path) != text || !IsHandOffPath(path))
        return QByteArray();
    return path;
}

bool SendPathToRunningInstance(const QByteArray& path, const QString& name, int tries, int intervalMs)
{
    // A path that does not fit is not handed over at all: cut to fit, it would
    // name another file, which could then be listed and shredded in its place.
    if (!IsHandOffPath(path))
        return false;
    const QByteArray socketPath = QFile::encodeName(RuntimePath(name));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));

    SocketFd socket;
    // The running instance may still be starting: its channel appears once its
    // dialog has initialised.
    for (int attempt = 0; attempt < tries && socket.Get() < 0; ++attempt) {
        if (attempt > 0)
            SleepMs(qMax(0, intervalMs));
        socket.Reset(Connect(address));
    }
    if (socket.Get() < 0)
        return false;

    const QByteArray message = EncodeHandOff(path);
    const QDeadlineTimer deadline(kHandOffAnswerWaitMs);
    for (qsizetype sent = 0; sent < message.size();) {
        if (!WaitFor(socket.Get(), POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(socket.Get(), message.constData() + sent, size_t(message.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        sent += qMax<ssize_t>(0, n);
    }
    // The answer comes once the receiver's handler has returned.
    char answer[4];
    for (size_t got = 0; got < sizeof answer;) {
        if (!WaitFor(socket.Get(), POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(socket.Get(), answer + got, sizeof answer - got, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        got += size_t(qMax<ssize_t>(0, n));
    }
    return true;
}
