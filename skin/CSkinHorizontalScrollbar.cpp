#include "skin/CSkinHorizontalScrollbar.h"

#include "skin/CSkinListCtrl.h"
#include "skin/ListBarAccessible.h"
#include "skin/SkinPalette.h"
#include "skin/SkinPiece.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kThickness = 12;
constexpr int kHitBand = 20; // pointer band across the bar, wider than the bar
constexpr int kArrowLength = 26;
constexpr int kThumbLength = 26;
constexpr int kThumbMin = 25;    // the thumb overlaps the left arrow by one pixel
constexpr int kThumbEndGap = 51; // n - 51 is the thumb's rightmost offset
constexpr int kTravelGap = 75;   // n - 75 pixels of travel span the list's limit
constexpr int kDelayMs = 250;
constexpr int kRepeatMs = 50;
const QColor kFill = QColor::fromRgb(SkinPalette::kHorizontalBarFill);

// A double as int, truncated toward zero; out-of-range values are pinned
// far beyond any scroll range, which the list clamps anyway.
int TruncToInt(double value)
{
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

} // namespace

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar(QWidget* parent) : QWidget(parent)
{
    // The whole bar is drawn on every paint; nothing below needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer-only: the list scrolls from the keyboard itself. Screen readers
    // see a scroll bar (made before anything asks them about it).
    InstallListBarAccessibility();
    setAccessibleName(QStringLiteral("水平滚动条"));
}

void CSkinHorizontalScrollbar::SyncThumbToList()
{
    if (!m_pOwnerList)
        return;
    const int pos = m_pOwnerList->GetScrollPos(Qt::Horizontal);
    const int limit = m_pOwnerList->GetScrollLimit(Qt::Horizontal);
    const int n = width();
    if (limit > 0) {
        // The divisor is one pixel more than the thumb's span, so the last
        // position lands one past the end and the clamp brings it back.
        m_dPixelsPerStep = (n - kTravelGap) / double(limit);
        m_nThumbPos = TruncToInt(m_dPixelsPerStep * pos) + kThumbMin;
    } else {
        // Nothing to scroll: the thumb rests at the left.
        m_dPixelsPerStep = 0.0;
        m_nThumbPos = kThumbMin;
    }
    ClampThumb();
    DrawBar();
    if (pos != m_nReportedPos) {
        m_nReportedPos = pos;
        ReportListBarValue(this, pos);
    }
}

void CSkinHorizontalScrollbar::ClampThumb()
{
    const int n = width();
    if (m_nThumbPos + kThumbLength > n - kArrowLength)
        m_nThumbPos = n - kThumbEndGap;
    // Last, so that on a bar too short for the thumb the left end wins.
    if (m_nThumbPos < kThumbMin)
        m_nThumbPos = kThumbMin;
}

void CSkinHorizontalScrollbar::DrawBar()
{
    update();
}

void CSkinHorizontalScrollbar::paintEvent(QPaintEvent*)
{
    const int n = width();
    QPainter painter(this);
    painter.fillRect(rect(), kFill);
    SkinPiece(IDB_HSCROLL_LEFT).Draw(painter, QPoint(0, 0));
    if (n > kArrowLength)
        SkinPiece(IDB_HSCROLL_TRACK).DrawTiled(painter, QRect(kArrowLength, 0, n - kArrowLength, kThickness));
    SkinPiece(IDB_HSCROLL_RIGHT).Draw(painter, QPoint(n - kArrowLength, 0));
    SkinPiece(IDB_HSCROLL_THUMB).Draw(painter, QPoint(m_nThumbPos, 0));
}

bool CSkinHorizontalScrollbar::OnThumb(QPoint p) const
{
    return p.y() >= 0 && p.y() < kHitBand && p.x() >= m_nThumbPos && p.x() < m_nThumbPos + kThumbLength;
}

bool CSkinHorizontalScrollbar::OnLeftArrow(QPoint p) const
{
    return p.y() >= 0 && p.y() < kHitBand && p.x() >= 0 && p.x() < kArrowLength;
}

bool CSkinHorizontalScrollbar::OnRightArrow(QPoint p) const
{
    const int n = width();
    return p.y() >= 0 && p.y() < kHitBand && p.x() >= n - kArrowLength && p.x() < n;
}

void CSkinHorizontalScrollbar::Step(QAbstractSlider::SliderAction action)
{
    if (m_pOwnerList)
        m_pOwnerList->SendScroll(Qt::Horizontal, action);
    SyncThumbToList();
}

// The press only records what was hit; Qt's implicit grab on the accepted
// press is the capture that brings the release here wherever it happens. The
// event is not passed on: the dialog underneath would start a window drag.
void CSkinHorizontalScrollbar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (OnThumb(p))
        m_bThumbHeld = true;
    if (OnRightArrow(p)) {
        m_bRightHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
    if (OnLeftArrow(p)) {
        m_bLeftHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
}

void CSkinHorizontalScrollbar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_delayTimer.timerId()) {
        if (m_bLeftHeld || m_bRightHeld) {
            m_delayTimer.stop();
            m_repeatTimer.start(kRepeatMs, this);
        }
    } else if (event->timerId() == m_repeatTimer.timerId()) {
        if (m_bRightHeld)
            Step(QAbstractSlider::SliderSingleStepAdd);
        if (m_bLeftHeld)
            Step(QAbstractSlider::SliderSingleStepSub);
    } else {
        QWidget::timerEvent(event);
    }
}

void CSkinHorizontalScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_bThumbHeld)
        return;
    // Centre the thumb on the pointer.
    m_nThumbPos = event->position().toPoint().x() - kThumbLength / 2;
    if (m_pOwnerList) {
        const int limit = m_pOwnerList->GetScrollLimit(Qt::Horizontal);
        const int pos = m_pOwnerList->GetScrollPos(Qt::Horizontal);
        if (limit > 0) {
            m_dPixelsPerStep = (width() - kTravelGap) / double(limit);
            // From the unclamped offset: the target may lie outside the list's
            // range, and the list keeps its own position inside it.
            const double target = std::trunc((m_nThumbPos - kThumbMin) / m_dPixelsPerStep);
            if (std::isfinite(target))
                m_pOwnerList->Scroll(TruncToInt(target) - pos, 0);
        }
    }
    // The list's repaint after the scroll puts the thumb on its actual offset.
    ClampThumb();
    DrawBar();
}

void CSkinHorizontalScrollbar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    SyncThumbToList();
    m_repeatTimer.stop();
    m_delayTimer.stop();

    // Unlike the vertical bar, an arrow steps whatever the press was on.
    bool stepped = false;
    if (OnLeftArrow(p)) {
        Step(QAbstractSlider::SliderSingleStepSub);
        stepped = true;
    }
    if (OnRightArrow(p)) {
        Step(QAbstractSlider::SliderSingleStepAdd);
        stepped = true;
    }
    if (!stepped && !OnThumb(p))
        Step(p.x() > m_nThumbPos ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);

    m_bThumbHeld = false;
    m_bRightHeld = false;
    m_bLeftHeld = false;
}
