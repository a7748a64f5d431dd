#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The faces the dialogs and the skin name ("宋体", "Verdana") are not
// installed here; these map them onto the faces that scripts/setup installs.
namespace SkinFonts {

// Registers the installed stand-ins as substitutes for the named faces. Call
// once at start, before the first dialog is built (tests too).
void InsertSubstitutions();

// A font of `family` whose cell (ascent plus descent) is `cellHeight` pixels
// high: a positive height, as the skin's sizes are given, rather than an em.
QFont FromCellHeight(const QString& family, int cellHeight);

// The skin's fonts (SkinPalette names them): both dialog templates' font
// (crisp, without antialiasing), the list's rows and the header's captions.
QFont DialogFont();
QFont ListFont();
QFont HeaderCaptionFont();

// A font and a baseline for one line of text whose ink must stay within a
// band of device pixel rows.
struct FittedLine
{
    QFont font;
    qreal baseline = 0; // logical pixels below the band's line top
};

// `font` at its own pixel size, or the largest smaller one, at which the ink
// of every text in `texts` (antialiasing included, as drawn at this device
// pixel ratio) fits in device rows [top, bottom) counted from the line's top,
// with the baseline that centres that ink there. Measured by drawing, so it
// holds for whichever faces draw the text on this machine.
FittedLine FitInRows(const QFont& font, const QStringList& texts, qreal ratio, int top, int bottom);

} // namespace SkinFonts
