/*
 * Builds the vertical painted bar by giving the shared scroll bar this geometry table: 11 px caps
 * at both ends, a hit band as wide as the bar, and arrows that step only when the press began on
 * them.
 */
#include "skin/CSkinVerticleScrollbar.h"

#include "res/ResourceIds.h"
#include "skin/SkinPalette.h"

namespace {

// With n = 398 and a limit of 30, the travel is 300 px, so 10 px per row, and the thumb runs from
// 36 to 336.
const CSkinScrollbar::Geometry kVertical = {
    .orientation = Qt::Vertical,
    .hitBreadth = 12, // the bar's own breadth
    .leadCap = 11,
    .trailCap = 11,
    .thumbMin = 36,
    .thumbEndGap = 62,
    .travelGap = 98,
    .stepsOnlyHeld = true,
    .fill = SkinPalette::kVerticalBarFill,
    .leadCapPiece = IDB_VSCROLL_TOPCAP,
    .lessArrowPiece = IDB_VSCROLL_UP,
    .trackPiece = IDB_VSCROLL_TRACK,
    .moreArrowPiece = IDB_VSCROLL_DOWN,
    .trailCapPiece = IDB_VSCROLL_CORNER,
    .thumbPiece = IDB_VSCROLL_THUMB,
    .accessibleName = "垂直滚动条",
};

} // namespace

CSkinVerticleScrollbar::CSkinVerticleScrollbar(QWidget* parent) : CSkinScrollbar(kVertical, parent) {}
