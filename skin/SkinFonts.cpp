#include "skin/SkinFonts.h"

#include "skin/SkinPalette.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cmath>
#include <optional>

namespace SkinFonts {

namespace {

// Large enough that rounding to whole pixels does not blur the proportions.
constexpr int kProbePixels = 1000;

// The list's faces are made for screens and stay antialiased: said outright,
// so that the list does not take on its dialog's crisp drawing.
QFont Antialiased(QFont font)
{
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The smallest pixel size FitInRows goes down to.
constexpr int kSmallestFit = 6;

// Rows of ink, in device pixels relative to the baseline, of `texts` drawn
// one per line in `font` at `ratio`; none when nothing is drawn.
std::optional<std::pair<int, int>> InkRows(const QFont& font, const QStringList& texts, qreal ratio)
{
    const QFontMetricsF metrics(font);
    const int baseline = int(std::ceil((metrics.ascent() + metrics.leading() + 2) * ratio));
    const int height = baseline + int(std::ceil((metrics.descent() + 2) * ratio));
    int top = height;
    int bottom = -1;
    for (const QString& text : texts) {
        const int width = int(std::ceil((metrics.horizontalAdvance(text) + 4) * ratio));
        if (width <= 0)
            continue;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(2, baseline / ratio), text);
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & RGB_MASK) != (qRgb(255, 255, 255) & RGB_MASK)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    break;
                }
            }
        }
    }
    if (bottom < 0)
        return std::nullopt;
    return std::make_pair(top - baseline, bottom - baseline);
}

} // namespace

void InsertSubstitutions()
{
    QFont::insertSubstitution(SkinPalette::kDialogFace, QStringLiteral("AR PL UMing CN"));
    // Chinese text in "Verdana" (names, folders, the header's captions) needs
    // a face of its own. Qt draws the Ming face's bitmap strikes only with
    // antialiasing off, and its outlines' thin strokes turn light grey at
    // 11-13 px; this Hei face, made for screens at small sizes, is as dark as
    // the Latin text beside it. Named here, so that no other CJK face on the
    // machine decides.
    QFont::insertSubstitutions(SkinPalette::kListFace,
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
}

QFont FromCellHeight(const QString& family, int cellHeight)
{
    // The em that gives this cell, from the face's own proportions; then the
    // largest whole pixel size whose rounded metrics still fit in the cell.
    QFont probe(family);
    probe.setPixelSize(kProbePixels);
    const QFontMetricsF proportions(probe);
    const qreal cellPerEm = (proportions.ascent() + proportions.descent()) / kProbePixels;

    QFont font(family);
    auto cellAt = [&font](int pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        return metrics.ascent() + metrics.descent();
    };
    int pixels = qMax(1, qRound(cellHeight / cellPerEm));
    while (pixels > 1 && cellAt(pixels) > cellHeight)
        --pixels;
    while (pixels < 2 * cellHeight && cellAt(pixels + 1) <= cellHeight)
        ++pixels;
    font.setPixelSize(pixels);
    return font;
}

QFont DialogFont()
{
    // Drawn without antialiasing, as the design's face is on the desktop it
    // was drawn for: the Ming face then uses its hand-made bitmaps at 11 to
    // 16 pixels (9 pt at 100 % and 125 %) and its hinted outlines above. Its
    // strokes are one pixel thin, which antialiasing turns into a light grey
    // that no text colour can make dark.
    QFont font(SkinPalette::kDialogFace, SkinPalette::kDialogPoints);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont ListFont()
{
    return Antialiased(FromCellHeight(SkinPalette::kListFace, SkinPalette::kListCellHeight));
}

QFont HeaderCaptionFont()
{
    return Antialiased(FromCellHeight(SkinPalette::kListFace, SkinPalette::kHeaderCellHeight));
}

FittedLine FitInRows(const QFont& font, const QStringList& texts, qreal ratio, int top, int bottom)
{
    // The same texts are fitted on every paint: remember the answers.
    static QHash<QString, FittedLine> fitted;
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5").arg(font.key()).arg(ratio).arg(top).arg(bottom).arg(texts.join(QChar(0x1F)));
    if (const auto it = fitted.constFind(key); it != fitted.cend())
        return it.value();

    FittedLine line{font, QFontMetricsF(font).ascent()};
    const int rows = bottom - top;
    const int largest = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    for (int pixels = largest; pixels >= kSmallestFit; --pixels) {
        QFont candidate = font;
        candidate.setPixelSize(pixels);
        const auto ink = InkRows(candidate, texts, ratio);
        if (!ink) {
            line.font = candidate;
            break;
        }
        const int height = ink->second - ink->first + 1;
        if (height > rows && pixels > kSmallestFit)
            continue;
        // The ink's first row lands half the spare rows below the band's top.
        const int baselineRow = top + (rows - height) / 2 - ink->first;
        line = FittedLine{candidate, baselineRow / ratio};
        break;
    }
    fitted.insert(key, line);
    return line;
}

} // namespace SkinFonts
