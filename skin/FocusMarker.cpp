/*
 * Decides when one of the skin's own controls shows its focus frame, and draws that frame. FocusIn
 * records how focus arrived, Shown combines that with the control's current focus, and Draw paints
 * dotted edges just inside a rectangle.
 */
#include "skin/FocusMarker.h"

#include "skin/SkinPalette.h"

#include <QBrush>
#include <QPainter>
#include <QWidget>

void FocusMarker::FocusIn(Qt::FocusReason reason)
{
    // A window coming back or a menu closing returns the focus as it was.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // Tab, backtab, shortcut and other reasons count as keyboard; a click clears the flag until
    // KeyPressed sets it again.
    m_keyboard = reason != Qt::MouseFocusReason;
}

bool FocusMarker::Shown(const QWidget& control) const
{
    return m_keyboard && control.hasFocus();
}

void FocusMarker::Draw(QPainter& painter, const QRect& frame)
{
    Draw(painter, frame, QColor::fromRgb(SkinPalette::kFocusMarker));
}

void FocusMarker::Draw(QPainter& painter, const QRect& frame, const QColor& colour)
{
    if (frame.width() < 1 || frame.height() < 1)
        return;
    // Saving and restoring keeps the moved brush origin out of the caller's later fills.
    painter.save();
    // Every other pixel, starting at the frame's corner.
    painter.setBrushOrigin(frame.topLeft());
    const QBrush dots(colour, Qt::Dense4Pattern);
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), dots);
    // QRect's bottom() and right() are its last pixels inside, so all four edges stay within the
    // frame.
    painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), dots);
    painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), dots);
    painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), dots);
    painter.restore();
}
