#pragma once

class QWidget;

// Call in the constructor of a top-level window that QWidget::setMask cuts to
// a shape, before its native window exists. X11 shapes such a window; Wayland
// compositors take the mask as the input region only and show the rest of the
// window's buffer. There the window gets an alpha channel: Qt leaves what lies
// outside the mask unpainted, so it stays clear instead of showing as a grey
// strip.
void PrepareShapedWindow(QWidget* window);
