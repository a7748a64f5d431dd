#include "skin/CCylinderProgressCtrlST.h"

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Depth of the ellipses that form the cylinder's faces, in pixels.
constexpr qreal kFaceDepth = 10;

constexpr QRgb kGlossEdge = 0x64808080;
constexpr QRgb kGlossPeak = 0x64FFFFFF;
constexpr qreal kGlossFocus = 0.7;
constexpr qreal kGlossScale = 1.0;

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Normal CDF over [-2, 2] standard deviations, rescaled to run from 0 to 1.
qreal bellRise(qreal t)
{
    const auto phi = [](qreal z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const qreal low = phi(-2.0);
    return (phi(4.0 * t - 2.0) - low) / (phi(2.0) - low);
}

QColor blend(qreal factor)
{
    const QColor a = argb(kGlossEdge);
    const QColor b = argb(kGlossPeak);
    const auto mix = [factor](int x, int y) { return qRound(x + (y - x) * factor); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// The gloss: a bell-shaped grey-white-grey band across the segment, brightest
// at 70 % of the way from the bottom (horizontal) or from the right (vertical).
void FillHighlight(QPainter* graphics, const QPainterPath& body, const QRectF& rect, bool horizontal)
{
    const QPointF from = horizontal ? rect.bottomLeft() : rect.topRight();
    QLinearGradient gradient(from, rect.topLeft());
    gradient.setSpread(QGradient::RepeatSpread);

    constexpr int steps = 10;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        gradient.setColorAt(kGlossFocus * t, blend(kGlossScale * bellRise(t)));
        gradient.setColorAt(kGlossFocus + (1.0 - kGlossFocus) * t, blend(kGlossScale * bellRise(1.0 - t)));
    }
    graphics->fillPath(body, gradient);
}

// One shaded stretch of the tube: body with gloss, its far (end) face and,
// when asked, its near (start) face.
void DrawCylinderSegment(QPainter* graphics, bool horizontal, const QRectF& rect, QRgb fill, QRgb outline,
                         bool drawStartFace, bool outlineBody, bool outlineEndFace, bool outlineStartFace)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const QRectF endFace = horizontal ? QRectF(x + w, y, kFaceDepth, h) : QRectF(x, y - kFaceDepth, w, kFaceDepth);
    const QRectF startFace = horizontal ? QRectF(x, y, kFaceDepth, h) : QRectF(x, y + h - kFaceDepth, w, kFaceDepth);

    // Qt counts angles counter-clockwise, so the clockwise arcs are negated:
    // the left (horizontal) or lower (vertical) halves of both ellipses.
    QPainterPath body;
    body.setFillRule(Qt::OddEvenFill);
    const qreal endStart = horizontal ? -90 : 0;
    const qreal startStart = horizontal ? 90 : 180;
    body.arcMoveTo(endFace, endStart);
    body.arcTo(endFace, endStart, -180);
    body.arcTo(startFace, startStart, 180);
    body.closeSubpath();

    const QPen pen(argb(outline), 1);
    graphics->fillPath(body, argb(fill));
    FillHighlight(graphics, body, rect, horizontal);
    if (outlineBody)
        graphics->strokePath(body, pen);

    if (drawStartFace) {
        graphics->setPen(Qt::NoPen);
        graphics->setBrush(argb(CCylinderProgressCtrlST::ShadeColor(fill, 3)));
        graphics->drawEllipse(startFace);
        if (outlineStartFace) {
            graphics->setPen(pen);
            graphics->setBrush(Qt::NoBrush);
            graphics->drawEllipse(startFace);
        }
    }

    graphics->setPen(Qt::NoPen);
    graphics->setBrush(argb(CCylinderProgressCtrlST::ShadeColor(fill, 2)));
    graphics->drawEllipse(endFace);
    if (outlineEndFace) {
        graphics->setPen(pen);
        graphics->setBrush(Qt::NoBrush);
        graphics->drawEllipse(endFace);
    }
}

bool familyResolves(const QString& family)
{
    if (family.isEmpty())
        return false;
    if (QFontDatabase::hasFamily(family))
        return true;
    const QStringList substitutes = QFont::substitutes(family);
    return std::any_of(substitutes.begin(), substitutes.end(),
                       [](const QString& s) { return QFontDatabase::hasFamily(s); });
}

} // namespace

CCylinderProgressCtrlST::CCylinderProgressCtrlST(QWidget* parent) : QProgressBar(parent)
{
    m_clrBackground = palette().color(QPalette::Button).rgb() | 0xFF000000u;
    m_clrText = palette().color(QPalette::ButtonText).rgb() | 0xFF000000u;
    QProgressBar::setRange(m_nLower, m_nUpper);
    QProgressBar::setValue(m_nPos);
    UpdateOpaqueness();
}

void CCylinderProgressCtrlST::UpdateOpaqueness()
{
    // The whole client area is painted in one step and nothing is erased
    // first. The parent shows through in the transparent mode, and always in
    // an edge around the client area (contents margins), which is never drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_bDrawTransparent && contentsRect() == rect());
}

bool CCylinderProgressCtrlST::event(QEvent* event)
{
    if (event->type() == QEvent::ContentsRectChange || event->type() == QEvent::Resize)
        UpdateOpaqueness();
    return QProgressBar::event(event);
}

void CCylinderProgressCtrlST::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    const qint64 span = std::llabs(qint64(upper) - qint64(lower));
    m_nSpan = span == 0 ? 1 : int(std::min<qint64>(span, std::numeric_limits<int>::max()));
    // QProgressBar wants its bounds in order.
    QProgressBar::setRange(std::min(lower, upper), std::max(lower, upper));
}

int CCylinderProgressCtrlST::SetPos(int pos)
{
    if (pos < m_nLower)
        pos = m_nLower;
    if (pos > m_nUpper)
        pos = m_nUpper;
    const int previous = m_nPos;
    if (pos == previous && value() == pos)
        return previous;
    m_nPos = pos;
    // QProgressBar repaints at once on every visible change; the engine moves
    // the bar up to a hundred times a pass, so the repaint is only scheduled
    // and the next turn of the event loop paints the latest position once.
    setUpdatesEnabled(false);
    QProgressBar::setValue(pos);
    setUpdatesEnabled(true);
    return previous;
}

void CCylinderProgressCtrlST::SetProgressColor(QRgb color, bool repaint)
{
    m_clrProgress = color;
    if (repaint)
        update();
}

void CCylinderProgressCtrlST::SetRemainingColor(QRgb color, bool repaint)
{
    m_clrRemaining = color;
    if (repaint)
        update();
}

int CCylinderProgressCtrlST::DrawTransparent(bool repaint)
{
    m_bDrawTransparent = true;
    UpdateOpaqueness();
    if (repaint)
        update();
    return 0;
}

void CCylinderProgressCtrlST::SetTooltipText(const QString& text, bool activate)
{
    if (text.isNull())
        return;
    setToolTip(activate ? text : QString());
}

QRgb CCylinderProgressCtrlST::ShadeColor(QRgb color, int shadeIndex)
{
    static constexpr float shades[] = {0.7f, 0.5f, 0.8f, 0.4f};
    const float factor = (shadeIndex >= 0 && shadeIndex < 4) ? shades[shadeIndex] : 1.0f;
    const auto shade = [factor](int channel) { return int(double(factor) * channel * 0.5 + double(channel / 2)); };
    return qRgba(shade(qRed(color)), shade(qGreen(color)), shade(qBlue(color)), qAlpha(color));
}

int CCylinderProgressCtrlST::OnDrawBackground(QPainter* graphics, const QRectF& /*whole*/)
{
    const QPaintDevice* device = graphics->device();
    const qreal ratio = device->devicePixelRatioF();
    graphics->save();
    graphics->resetTransform();
    graphics->setCompositionMode(QPainter::CompositionMode_Source);
    graphics->fillRect(QRectF(0, 0, device->width() / ratio, device->height() / ratio), argb(m_clrBackground));
    graphics->restore();
    return 0;
}

int CCylinderProgressCtrlST::OnDrawText(QPainter* graphics, int percent, const QRectF& whole,
                                        const QRectF& /*unfilled*/, const QRectF& /*filled*/, bool /*horizontal*/)
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return 0;

    const QFont parentFont = parent->font();
    int points = parentFont.pointSize();
    if (points <= 0) {
        const int dpi = graphics->device()->logicalDpiY();
        points = int(std::lround(parentFont.pixelSize() * 72.0 / (dpi > 0 ? dpi : 96)));
    }
    QFont font;
    if (familyResolves(parentFont.family())) {
        font.setFamily(parentFont.family());
    } else {
        font.setFamily(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(std::max(points, 1));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // Drawn as the dialog draws its own texts (crisp, for the skin's Ming
    // face): antialiased strokes of that face come out grey on the liquid.
    font.setStyleStrategy(parentFont.styleStrategy());

    graphics->save();
    graphics->setRenderHint(QPainter::TextAntialiasing, !(parentFont.styleStrategy() & QFont::NoAntialias));
    graphics->setFont(font);
    graphics->setPen(argb(m_clrText));
    graphics->drawText(whole, Qt::AlignCenter, QString::asprintf("%d%%", percent));
    graphics->restore();
    return 0;
}

void CCylinderProgressCtrlST::paintEvent(QPaintEvent* /*event*/)
{
    // The client area: the control less its edge, if it has one.
    const QRect client = contentsRect();
    const int W = client.width();
    const int H = client.height();
    if (W <= 0 || H <= 0)
        return;
    const bool horizontal = orientation() != Qt::Vertical;

    // Drawn at the screen's own pixels: a scaled display gets a sharp
    // cylinder and text, not a small picture stretched.
    const qreal ratio = devicePixelRatioF();
    QImage image(std::max(1, int(std::ceil(W * ratio))), std::max(1, int(std::ceil(H * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter graphics(&image);
    graphics.setRenderHint(QPainter::Antialiasing, true);
    // Geometry is laid out with pixel centres on whole coordinates, so a
    // 1-unit outline at y = 0 or y = H - 1 lands on that pixel row.
    graphics.translate(0.5, 0.5);

    const QRectF whole(0, 0, W - 1, H - 1);
    if (!m_bDrawTransparent)
        OnDrawBackground(&graphics, whole);

    const QRectF body = horizontal ? QRectF(0, 0, W - 11, H - 1) : QRectF(0, 10, W - 1, H - 11);
    // A position that a later SetRange left outside the bounds draws as an
    // empty or a full bar.
    const double raw = (double(m_nPos) - double(m_nLower)) * (100.0 / m_nSpan);
    const int percent = int(std::clamp(raw, 0.0, 100.0));
    const int bodyLength = int(horizontal ? body.width() : body.height());
    const float filledLength = float(bodyLength) / 100.0f * float(percent);
    const int n = int(filledLength);

    QRectF unfilled, filled, endFace;
    if (horizontal) {
        unfilled = QRectF(n, 0, W - 11 - n, H - 1);
        filled = QRectF(0, 0, n, H - 1);
        endFace = QRectF(W - 11, 0, 10, H - 1);
    } else {
        unfilled = QRectF(0, 10, W - 1, H - 11 - n);
        filled = QRectF(0, H - 1 - n, W - 1, n);
        endFace = QRectF(0, 0, W - 1, 10);
    }

    DrawCylinderSegment(&graphics, horizontal, unfilled, m_clrRemaining, m_clrOutline, percent == 0, true, false, true);
    if (percent != 0)
        DrawCylinderSegment(&graphics, horizontal, filled, m_clrProgress, m_clrOutline, false, true, true, false);

    graphics.setPen(QPen(argb(m_clrOutline), 1));
    graphics.setBrush(Qt::NoBrush);
    graphics.drawEllipse(endFace);

    OnDrawText(&graphics, percent, whole, unfilled, filled, horizontal);
    graphics.end();

    QPainter widgetPainter(this);
    widgetPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    widgetPainter.drawImage(client.topLeft(), image);
}
