#pragma once

#include <QFont>
#include <QString>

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

} // namespace SkinFonts
