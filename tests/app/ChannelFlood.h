#pragma once

// Hostile peers for the hand-off channel, from a child process of their own:
// the child opens the connections, says when it is done, and holds what it
// kept open until told to end. Shared by the flood test and its benchmark.

#include "HandOffUnits.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChannelFlood {

enum class Kind
{
    Stall,        // connect, say nothing, keep the connection
    ConnectClose, // connect and close at once
    Garbage,      // connect, send one of the garbage messages, close
};

// Messages no sender of ours makes: too long, malformed UTF-16, relative,
// cut short, of an unknown kind, in the format before kinds, bad text in an
// activation.
inline QList<QByteArray> GarbageMessages()
{
    using HandOffUnits::Units;
    return {
        QByteArray(9000, '\xA5'),
        Units({u'P', '/', 0xD800, 'a', 0}),
        Units({u'P', '/', 0xDD00, 0}),
        Units({u'P', 'r', 'e', 'l', 0}),
        Units({u'P', '/', 'c', 'u', 't'}),
        Units({u'Q', '/', 'a', 0}),
        Units({'/', 'a', 0}),
        Units({u'A', 0x1B, 0, 0}),
        QByteArray(1, '\0'),
        QByteArray("\x01\x02\x03", 3),
    };
}

class Flood
{
public:
    Flood() = default;
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    ~Flood() { End(); }

    // Forks the child, which makes count connections of this kind to the
    // socket at socketPath. False when the child could not be started.
    bool Start(Kind kind, int count, const QByteArray& socketPath)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(socketPath.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        // Prepared before the fork: the child only makes system calls.
        const QList<QByteArray> garbage = GarbageMessages();
        int report[2];
        int hold[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            RunChild(kind, count, address, garbage, report[1], hold[0]);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_report = report[0];
        m_hold = hold[1];
        return m_pid > 0;
    }

    // Waits until the child has made its connections; the number that got
    // through, or -1 when it did not say within timeoutMs.
    int WaitDone(int timeoutMs)
    {
        pollfd entry = {m_report, POLLIN, 0};
        int connected = -1;
        if (::poll(&entry, 1, timeoutMs) == 1 && ::read(m_report, &connected, sizeof connected) == sizeof connected)
            return connected;
        return -1;
    }

    // Lets the child close what it holds and end; its exit status, or -1.
    int End()
    {
        if (m_pid <= 0)
            return -1;
        ::close(m_hold);
        ::close(m_report);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    [[noreturn]] static void RunChild(Kind kind, int count, const sockaddr_un& address,
                                      const QList<QByteArray>& garbage, int report, int hold)
    {
        ::alarm(300); // never outlives a stuck test
        // Room for every connection it keeps.
        rlimit limit = {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const timeval wait = {10, 0};
        int connected = 0;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            // A full backlog is waited for, up to this bound.
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                continue;
            }
            ++connected;
            if (kind == Kind::Stall)
                continue; // kept open
            if (kind == Kind::Garbage) {
                const QByteArray& message = garbage[i % garbage.size()];
                ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
        if (::write(report, &connected, sizeof connected) != sizeof connected)
            ::_exit(3);
        char byte;
        while (::read(hold, &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }

    pid_t m_pid = 0;
    int m_report = -1;
    int m_hold = -1;
};

} // namespace ChannelFlood
