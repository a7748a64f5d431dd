/*
 * Decides from environment variables alone whether the platform Qt will start on has a display to
 * show windows on.
 */
#include "platform/Display.h"

#include <QByteArray>
#include <QList>

bool DisplayAvailable()
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.trimmed().isEmpty())
        return x11 || wayland;
    // "name[:options];name[:options]..."
    for (const QByteArray& entry : chosen.split(';')) {
        // An entry is a platform name with optional options after a colon. "wayland-egl:x" yields
        // the name "wayland-egl", which counts only when WAYLAND_DISPLAY is set.
        const qsizetype colon = entry.indexOf(':');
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
            return true;
        }
    }
    return false;
}
