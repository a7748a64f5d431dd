#pragma once

#include <QPalette>
#include <QString>
#include <QtGui/qrgb.h>

// Every colour and font of the skin, in one place: the dialogs, their
// controls, the list, its header and bars, the progress bar. The pictures'
// own colours live in their artwork (res/generator).
namespace SkinPalette {

// Keys: pixels of these colours are left out.
inline constexpr QRgb kWindowShapeKey = qRgb(0, 0, 0);         // cut out of a dialog's shape
inline constexpr QRgb kTitleButtonKey = qRgb(255, 0, 255);     // close and minimise pictures
inline constexpr QRgb kCommandButtonKey = qRgb(255, 255, 255); // command button faces
inline constexpr QRgb kRowImageKey = qRgb(0, 0, 0);            // the list's row images

// Dialogs.
inline constexpr QRgb kDialogBorder = qRgb(96, 112, 148); // the options dialog's thin border
inline constexpr QRgb kLabelText = qRgb(0, 0, 0);         // static texts and the check box
inline constexpr QRgb kEditText = qRgb(0, 0, 0);
inline constexpr QRgb kEditBackground = qRgb(255, 255, 255);
inline constexpr QRgb kButtonText = qRgb(0, 0, 0); // command button captions, the progress percentage
inline constexpr QRgb kCommandButtonBackground = qRgb(237, 241, 250);
inline constexpr QRgb kSelectButtonHot = qRgb(120, 187, 238); // 全选, 全不选: pointer over or pressed
inline constexpr QRgb kSelectButtonNormal = qRgb(9, 40, 219);
inline constexpr QRgb kSelectButtonFocus = qRgb(9, 40, 219);
inline constexpr QRgb kLinkNormal = qRgb(0, 0, 238);
inline constexpr QRgb kLinkVisited = qRgb(85, 26, 139);
inline constexpr QRgb kLinkHover = qRgb(221, 0, 0);
inline constexpr QRgb kFocusMarker = qRgb(36, 56, 96); // dotted frame of the focused picture button or link

// What the styles draw for the skin (check box, edit frame, up-down, bevels):
// the light faces the pictures were drawn against, whatever the desktop's.
inline constexpr QRgb kFace = qRgb(239, 239, 239);
inline constexpr QRgb kFaceLight = qRgb(255, 255, 255);
inline constexpr QRgb kFaceMidlight = qRgb(202, 202, 202);
inline constexpr QRgb kFaceMid = qRgb(184, 184, 184);
inline constexpr QRgb kFaceDark = qRgb(159, 159, 159);
inline constexpr QRgb kFaceShadow = qRgb(118, 118, 118);
inline constexpr QRgb kAlternateBase = qRgb(247, 247, 247);
inline constexpr QRgb kPlaceholderText = qRgba(0, 0, 0, 128);
inline constexpr QRgb kBrightText = qRgb(255, 255, 255);
// Tooltips keep the desktop's look (QToolTip has a palette of its own); these
// only complete the set.
inline constexpr QRgb kToolTipBase = qRgb(255, 255, 220);
inline constexpr QRgb kToolTipText = qRgb(0, 0, 0);
// Disabled controls: greyed text on the same faces.
inline constexpr QRgb kDisabledText = qRgb(190, 190, 190);
inline constexpr QRgb kDisabledDark = qRgb(190, 190, 190);
inline constexpr QRgb kDisabledShadow = qRgb(177, 177, 177);
inline constexpr QRgb kDisabledHighlight = qRgb(145, 145, 145);

// The list.
inline constexpr QRgb kListBackground = qRgb(237, 241, 250); // set, never seen: the body is painted over
inline constexpr QRgb kListText = qRgb(63, 61, 101);         // unselected rows
inline constexpr QRgb kListBody = qRgb(248, 251, 254);       // the body and the rows' text background
inline constexpr QRgb kSelectedText = qRgb(229, 229, 229);
inline constexpr QRgb kSelectedBackground = qRgb(115, 123, 165);
inline constexpr QRgb kHeaderFill = qRgb(237, 241, 250); // below the header pieces
inline constexpr QRgb kHeaderCaption = qRgb(0, 0, 0);
inline constexpr QRgb kVerticalBarFill = qRgb(74, 82, 107);
inline constexpr QRgb kHorizontalBarFill = qRgb(76, 85, 118);

// The progress bar, with alpha.
inline constexpr QRgb kProgressFilled = 0xFF6495ED;
inline constexpr QRgb kProgressRemaining = 0xFFFAFAD2;

// Every role of every group from the colours above: the skinned dialogs set
// it whole, so that no role falls through to the desktop's palette, nor to a
// palette a desktop theme gives one class of control.
QPalette Colours();

// Fonts, by the names the dialogs were designed with (SkinFonts maps them onto
// installed faces).
inline const QString kDialogFace = QStringLiteral("宋体");
inline constexpr int kDialogPoints = 9;
inline const QString kListFace = QStringLiteral("Verdana");
inline constexpr int kListCellHeight = 13;   // pixels, ascent plus descent
inline constexpr int kHeaderCellHeight = 13; // the header's captions

} // namespace SkinPalette
