#pragma once

// Whether the window system Qt would start on has something to show windows
// on: the platform in QT_QPA_PLATFORM when it is set (a list tried in order;
// offscreen and the other platforms without a display server always count),
// else an X display or a Wayland one named in the environment. It does not
// connect: a display that is named but cannot be reached is found by Qt.
bool DisplayAvailable();
