#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// `area` of `window`, its children included, as a screen of this device
// pixel ratio shows it.
inline QImage RenderArea(QWidget* window, const QRect& area, qreal ratio)
{
    QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    window->render(&image, QPoint(), QRegion(area));
    return image;
}
