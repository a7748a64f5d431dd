#include "skin/SkinFonts.h"

#include "skin/SkinPalette.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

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

} // namespace SkinFonts
