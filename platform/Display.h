#pragma once

#include <QByteArray>

// Whether the window system Qt would start on has something to show windows
// on: the platform in QT_QPA_PLATFORM when it is set (a list tried in order;
// offscreen and the other platforms without a display server always count),
// else an X display or a Wayland one named in the environment. It does not
// connect: a display that is named but cannot be reached is found by Qt.
bool DisplayAvailable();

// The platform to start Qt on when the user has not chosen one: X11 (with
// Wayland after it) when QT_QPA_PLATFORM is unset and the X server named in
// DISPLAY takes a connection, as XWayland does in a Wayland session. X11
// shapes the skinned windows and keeps them above others; Wayland does
// neither. Empty: Qt's own choice.
QByteArray PreferredPlatform();

// True when the X server of display (DISPLAY's form, "[host]:number[.screen]")
// accepts a connection on its local socket. A display on another host is
// taken as reachable; it is not tried.
bool XServerReachable(const QByteArray& display);
