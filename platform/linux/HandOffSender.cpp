#include "platform/HandOffSender.h"
#include "platform/Fd.h"

#include "platform/HandOffFormat.h"
#include "platform/RuntimeDir.h"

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

// Each connection attempt: a missing socket or one nobody listens on fails at
// once; a full backlog is waited for this long.
constexpr int kConnectWaitMs = 1000;

void SleepMs(int ms)
{
    timespec left = {ms / 1000, long(ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// A connected socket to address, or an invalid one.
Fd Connect(const sockaddr_un& address)
{
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return Fd();
    // On a Unix socket the send timeout also bounds a connect that waits for
    // room in the receiver's backlog.
    const timeval wait = {kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int rc;
    do {
        rc = ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? std::move(socket) : Fd();
}

bool Retry(ssize_t n)
{
    return n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

} // namespace

int SendToRunningInstance(const QList<QByteArray>& messages, const QString& name, int tries, int intervalMs)
{
    if (messages.isEmpty())
        return 0;
    const QByteArray socketPath = QFile::encodeName(RuntimePath(name));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));

    Fd socket;
    // The running instance may still be starting: its channel appears once its
    // dialog has initialised.
    for (int attempt = 0; attempt < tries && !socket; ++attempt) {
        if (attempt > 0)
            SleepMs(qMax(0, intervalMs));
        socket = Connect(address);
    }
    if (!socket)
        return 0;

    // Everything goes out while the answers come back: the receiver stops
    // reading from a peer that leaves its answers unread.
    const QByteArray stream = messages.join();
    qsizetype sent = 0;
    qint64 answerBytes = 0;
    const qint64 allAnswers = qint64(messages.size()) * kHandOffAnswerBytes;
    QDeadlineTimer deadline(kHandOffAnswerWaitMs);
    while (answerBytes < allAnswers) {
        pollfd entry = {socket.Get(), short(POLLIN | (sent < stream.size() ? POLLOUT : 0)), 0};
        const int rc = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break; // no progress for the whole wait, or a failed poll
        if (entry.revents & POLLOUT) {
            const ssize_t n = ::send(socket.Get(), stream.constData() + sent, size_t(stream.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                deadline.setRemainingTime(kHandOffAnswerWaitMs);
            } else if (!Retry(n)) {
                break;
            }
        }
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
            char answers[4096];
            const ssize_t n = ::recv(socket.Get(), answers,
                                     size_t(qMin<qint64>(sizeof answers, allAnswers - answerBytes)), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && !Retry(n)))
                break; // the receiver is gone
            if (n > 0) {
                answerBytes += n;
                deadline.setRemainingTime(kHandOffAnswerWaitMs);
            }
        }
    }
    const int answered = int(answerBytes / kHandOffAnswerBytes);
    return answered;
}

bool SendPathToRunningInstance(const QByteArray& path, const QString& name, int tries, int intervalMs)
{
    // A path that does not fit is not handed over at all: cut to fit, it would
    // name another file, which could then be listed and shredded in its place.
    const QByteArray message = EncodePathMessage(path);
    return !message.isEmpty() && SendToRunningInstance({message}, name, tries, intervalMs) == 1;
}
