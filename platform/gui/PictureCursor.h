#pragma once

#include <QCursor>
#include <QPixmap>
#include <QPoint>

// A cursor from a picture and its twice-size artwork: the twice-size one on a
// screen scaled past 100 %, with the hot spot where the display server
// expects it. X11 takes the hot spot in the picture's own pixels (Qt hands it
// over as given); Wayland takes it in device-independent pixels.
QCursor PictureCursor(const QPixmap& picture, const QPixmap& twice, QPoint hotSpot, qreal devicePixelRatio);
