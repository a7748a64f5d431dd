#include "skin/SkinFonts.h"

#include "skin/SkinPalette.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

namespace SkinFonts {

namespace {

// Large enough that rounding to whole pixels does not blur the proportions.
constexpr int kProbePixels = 1000;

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
    return QFont(SkinPalette::kDialogFace, SkinPalette::kDialogPoints);
}

QFont ListFont()
{
    return FromCellHeight(SkinPalette::kListFace, SkinPalette::kListCellHeight);
}

QFont HeaderCaptionFont()
{
    return FromCellHeight(SkinPalette::kListFace, SkinPalette::kHeaderCellHeight);
}

} // namespace SkinFonts
