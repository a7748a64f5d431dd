/*
 * Keeps a picture at its own size, plus an optional twice-size version, and hands out pixmaps that
 * match a painter's device pixel ratio. Load reads both files and either makes key-coloured pixels
 * transparent or makes every pixel opaque. The constructor builds the pixmaps for ratios 1 and 2
 * up front. ForRatio picks one of them, or scales and caches one for any other ratio, and Draw and
 * DrawTiled ask it for the painter's ratio.
 */
#include "skin/ScaledPicture.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Pixels of the key become fully transparent; everything else stays as drawn.
QImage WithoutKey(const QImage& image, QRgb key)
{
    // In premultiplied ARGB a zero word is fully transparent, and the comparison masks off alpha
    // so only the colour must match.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & RGB_MASK) == (key & RGB_MASK))
                line[x] = 0;
    }
    return out;
}

bool IsWhole(qreal ratio)
{
    // A tolerance lets ratios such as 2.0000001 from floating-point arithmetic count as whole.
    return std::abs(ratio - std::round(ratio)) < 1e-6;
}

} // namespace

ScaledPicture::ScaledPicture(const QImage& one, const QImage& twice) : m_one(one)
{
    // A twice image of any other size is dropped, so that picture falls back to scaling its
    // own-size image.
    if (!twice.isNull() && twice.size() == one.size() * 2)
        m_twice = twice;
    if (!m_one.isNull())
        m_onePixmap = QPixmap::fromImage(m_one);
    if (!m_twice.isNull()) {
        m_twicePixmap = QPixmap::fromImage(m_twice);
        m_twicePixmap.setDevicePixelRatio(2.0);
    }
}

QString ScaledPicture::TwiceSizePath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash + 1)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

ScaledPicture ScaledPicture::Load(const QString& path, std::optional<QRgb> key)
{
    QImage one(path);
    if (one.isNull())
        return ScaledPicture();
    QImage twice(TwiceSizePath(path));
    if (key) {
        one = WithoutKey(one, *key);
        if (!twice.isNull())
            twice = WithoutKey(twice, *key);
    } else {
        // Without a key, RGB32 makes every pixel opaque.
        one = one.convertToFormat(QImage::Format_RGB32);
        if (!twice.isNull())
            twice = twice.convertToFormat(QImage::Format_RGB32);
    }
    return ScaledPicture(one, twice);
}

qreal ScaledPicture::RatioOf(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

QPixmap ScaledPicture::ForRatio(qreal ratio) const
{
    // For whole ratios such as 3 with no twice-size artwork, the own-size pixmap is returned and
    // the painter enlarges it; Draw turns smoothing on for that case.
    if (IsNull() || ratio <= 1.0 || (m_twice.isNull() && IsWhole(ratio)))
        return m_onePixmap;
    if (!m_twice.isNull() && std::abs(ratio - 2.0) < 1e-6)
        return m_twicePixmap;
    // Only one ratio is cached, so alternating between two in-between ratios rescales on each
    // switch.
    if (m_scaledRatio != ratio || m_scaled.isNull()) {
        // From the larger artwork there is, to the device's own pixels.
        const QImage& source = m_twice.isNull() ? m_one : m_twice;
        // A 16×16 picture at ratio 1.5 becomes 24×24 device pixels, at least 1 on each side.
        const QSize pixels(std::max(1, int(std::lround(Size().width() * ratio))),
                           std::max(1, int(std::lround(Size().height() * ratio))));
        m_scaled = QPixmap::fromImage(source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledRatio = ratio;
    }
    return m_scaled;
}

void ScaledPicture::Draw(QPainter& painter, const QPointF& at, const QRect& part) const
{
    if (IsNull())
        return;
    const QRect whole(QPoint(0, 0), Size());
    const QRect shown = part.isNull() ? whole : part & whole;
    if (shown.isEmpty())
        return;
    const qreal ratio = RatioOf(painter);
    const QPixmap pixmap = ForRatio(ratio);
    // The part in the pixmap's own pixels.
    const qreal sx = qreal(pixmap.width()) / Size().width();
    const qreal sy = qreal(pixmap.height()) / Size().height();
    const QRectF from(shown.x() * sx, shown.y() * sy, shown.width() * sx, shown.height() * sy);
    // Fractional ratios and enlarged own-size artwork are filtered; artwork drawn at its native
    // ratio stays unfiltered and sharp.
    const bool smooth = !IsWhole(ratio) || (m_twice.isNull() && ratio > 1.0);
    const bool wasSmooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawPixmap(QRectF(at, QSizeF(shown.size())), pixmap, from);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

void ScaledPicture::DrawTiled(QPainter& painter, const QRect& target) const
{
    if (IsNull() || target.isEmpty())
        return;
    // The pixmap carries its ratio, so each tile covers the picture's own logical size.
    painter.drawTiledPixmap(target, ForRatio(RatioOf(painter)));
}
