#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where dialogs and message boxes appear: centred over their owner's window,
// or over the work area of their screen when they have none.
namespace WindowPlacement {

// The top-left corner of a frame of `frame` size centred over `area`: half the
// area less half the frame, each halved on its own, as dialogs are placed.
QPoint CentredOver(const QRect& area, const QSize& frame);

// The owner's window, or the screen's work area when there is no owner.
QRect OwnerArea(const QWidget& window);

// Places the top-level `window` so that its frame sits centred over its
// owner, kept on the owner's screen. `frame` is the window manager's frame around it: what the window
// already knows once it is shown, otherwise the caller's expectation (none
// for a frameless window). The window's own geometry is set, so the result
// does not depend on whether Qt counts a frame in the position yet.
void CentreOverOwner(QWidget& window, const QMargins& frame);

// The frame the window manager put around a shown window, or none when it
// is not known (not yet mapped, no window manager).
QMargins KnownFrame(const QWidget& window);

} // namespace WindowPlacement
