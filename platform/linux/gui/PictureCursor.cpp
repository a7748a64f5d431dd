/*
 * Builds a cursor from a picture, using its double-size version on scaled screens; on xcb the hot
 * spot is given in that version's pixels, so it is doubled.
 */
#include "platform/gui/PictureCursor.h"

#include <QGuiApplication>

QCursor PictureCursor(const QPixmap& picture, const QPixmap& twice, QPoint hotSpot, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0 || twice.isNull() || twice.size() != picture.size() * 2)
        return QCursor(picture, hotSpot.x(), hotSpot.y());
    QPixmap shape = twice;
    shape.setDevicePixelRatio(2.0);
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const QPoint hot = x11 ? hotSpot * 2 : hotSpot;
    return QCursor(shape, hot.x(), hot.y());
}
