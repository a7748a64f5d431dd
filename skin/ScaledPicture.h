#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QtGui/qrgb.h>

#include <optional>

class QPainter;

// A picture at its own size and, where the artwork has one, at twice it
// ("<name>@2x.<ext>" beside the file, as Qt names them), drawn crisp at any
// device pixel ratio: the picture itself at 1, the twice-size one at 2, the
// twice-size one scaled smoothly to the device's pixels in between and above.
// Sizes and positions are in device-independent pixels, the picture's own.
class ScaledPicture
{
public:
    ScaledPicture() = default;
    // `twice` may be null (no twice-size artwork) or must be twice `one`'s size.
    ScaledPicture(const QImage& one, const QImage& twice);

    // Loads `path` and its "@2x" sibling, if there is one. Pixels of `key`,
    // when given, are left out (drawn transparent) at both sizes.
    static ScaledPicture Load(const QString& path, std::optional<QRgb> key = std::nullopt);
    // The name Qt gives a picture's twice-size version: ":/res/168@2x.bmp".
    static QString TwiceSizePath(const QString& path);

    bool IsNull() const { return m_one.isNull(); }
    QSize Size() const { return m_one.size(); }
    const QImage& Image() const { return m_one; }

    // The pixmap for a device of this pixel ratio, carrying that ratio.
    QPixmap ForRatio(qreal ratio) const;
    // Draws `part` of the picture (the whole by default) with its top-left at
    // `at`, at the painter's device pixel ratio.
    void Draw(QPainter& painter, const QPointF& at, const QRect& part = QRect()) const;
    // Fills `target` with copies of the picture, side by side.
    void DrawTiled(QPainter& painter, const QRect& target) const;

    // The device pixel ratio a painter draws at.
    static qreal RatioOf(const QPainter& painter);

private:
    QImage m_one;
    QImage m_twice;
    QPixmap m_onePixmap;
    QPixmap m_twicePixmap;
    // The last in-between ratio asked for, scaled once.
    mutable QPixmap m_scaled;
    mutable qreal m_scaledRatio = 0;
};
