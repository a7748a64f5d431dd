/*
 * Judges from the environment whether a display server can be reached, probing an X server's local
 * socket when needed, and picks a Qt platform order that puts X11 first when its server answers.
 * DisplayAvailable follows the entries of QT_QPA_PLATFORM, and PreferredPlatform leaves an
 * explicit choice alone by returning an empty name.
 */
#include "platform/Display.h"
#include "platform/Fd.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connects to a local stream socket, abstract (name starting with '\0') or
// in the file system; true when the server took the connection.
bool Connects(const QByteArray& name)
{
    sockaddr_un address{};
    // The name must leave room for a terminating zero, so a path one byte short of sun_path is the
    // longest taken.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return false;
    // An abstract name is counted exactly, with no terminator; a file-system path counts its
    // trailing zero too.
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + (name.startsWith('\0') ? 0 : 1));
    // A full backlog (EAGAIN) still is a server that is there.
    return ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN;
}

} // namespace

bool DisplayAvailable()
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    // An unset or blank choice means Qt picks for itself, so either server will do.
    if (chosen.trimmed().isEmpty())
        return x11 || wayland;
    // "name[:options];name[:options]..."
    for (const QByteArray& entry : chosen.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        // For "wayland:opts" the name is "wayland"; an entry with no colon is its own name.
        const QByteArray name = (colon < 0 ? entry : entry.first(colon)).trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb") {
            if (x11)
                return true;
        } else if (name.startsWith("wayland")) {
            if (wayland)
                return true;
        } else {
            // Any other platform (offscreen, for one) needs no display server and counts as
            // available.
            return true;
        }
    }
    // Every entry named a server whose variable was empty, as with "wayland" when only DISPLAY is
    // set.
    return false;
}

bool XServerReachable(const QByteArray& display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return false;
    const QByteArray host = display.first(colon);
    // For ":1.0" the host is empty and the number is "1"; the screen after the dot is dropped.
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    number.toUInt(&ok);
    if (!ok)
        return false;
    // A remote host is taken as reachable without any probe, so "localhost:10.0" returns true.
    if (!host.isEmpty() && host != "unix")
        return true;
    // Servers listen on both; some environments see only one of them.
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    // The abstract name is tried before the socket file.
    return Connects('\0' + path) || Connects(path);
}

QByteArray PreferredPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QByteArray();
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || !XServerReachable(display))
        return QByteArray();
    // With both servers set, Qt tries xcb and falls back to wayland.
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArrayLiteral("xcb") : QByteArrayLiteral("xcb;wayland");
}
