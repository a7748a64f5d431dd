/*
 * Builds the horizontal painted bar by giving the shared scroll bar this geometry table: no caps,
 * a 20 px hit band, and arrows that step at release wherever the press began.
 */
#include "skin/CSkinHorizontalScrollbar.h"

#include "res/ResourceIds.h"
#include "skin/SkinPalette.h"

namespace {

// On a bar n px wide the thumb runs from 25 to n - 51; with n = 275 and a limit of 100, that is 2
// px per step.
const CSkinScrollbar::Geometry kHorizontal = {
    .orientation = Qt::Horizontal,
    .hitBreadth = 20, // wider than the bar
    .leadCap = 0,
    .trailCap = 0,
    .thumbMin = 25,
    .thumbEndGap = 51,
    .travelGap = 75,
    .stepsOnlyHeld = false,
    .fill = SkinPalette::kHorizontalBarFill,
    .leadCapPiece = 0,
    .lessArrowPiece = IDB_HSCROLL_LEFT,
    .trackPiece = IDB_HSCROLL_TRACK,
    .moreArrowPiece = IDB_HSCROLL_RIGHT,
    .trailCapPiece = 0,
    .thumbPiece = IDB_HSCROLL_THUMB,
    .accessibleName = "水平滚动条",
};

} // namespace

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar(QWidget* parent) : CSkinScrollbar(kHorizontal, parent) {}
