#include "skin/CSkinScrollbar.h"

#include "skin/CSkinListCtrl.h"
#include "skin/ListBarAccessible.h"
#include "skin/SkinPiece.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kThickness = 12;
constexpr int kArrowLength = 26;
constexpr int kThumbLength = 26;
constexpr int kDelayMs = 250;
constexpr int kRepeatMs = 50;

// A double as int, truncated toward zero; out-of-range values are pinned
// far beyond any scroll range, which the list clamps anyway.
int TruncToInt(double value)
{
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

} // namespace

CSkinScrollbar::CSkinScrollbar(const Geometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry), m_nThumbPos(geometry.thumbMin)
{
    // The whole bar is drawn on every paint; nothing below needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer-only: the list scrolls from the keyboard itself. Screen readers
    // see a scroll bar (made before anything asks them about it).
    InstallListBarAccessibility();
    setAccessibleName(QString::fromUtf8(geometry.accessibleName));
}

int CSkinScrollbar::Length() const
{
    return m_geometry.orientation == Qt::Horizontal ? width() : height();
}

int CSkinScrollbar::Along(QPoint p) const
{
    return m_geometry.orientation == Qt::Horizontal ? p.x() : p.y();
}

bool CSkinScrollbar::InBand(QPoint p) const
{
    const int across = m_geometry.orientation == Qt::Horizontal ? p.y() : p.x();
    return across >= 0 && across < m_geometry.hitBreadth;
}

QPoint CSkinScrollbar::At(int along, int across) const
{
    return m_geometry.orientation == Qt::Horizontal ? QPoint(along, across) : QPoint(across, along);
}

void CSkinScrollbar::SyncThumbToList()
{
    if (!m_pOwnerList)
        return;
    const int pos = m_pOwnerList->GetScrollPos(m_geometry.orientation);
    const int limit = m_pOwnerList->GetScrollLimit(m_geometry.orientation);
    if (limit > 0) {
        // The divisor is one pixel more than the thumb's span, so the last
        // position lands one past the end and the clamp brings it back.
        m_dPixelsPerStep = (Length() - m_geometry.travelGap) / double(limit);
        m_nThumbPos = TruncToInt(m_dPixelsPerStep * pos) + m_geometry.thumbMin;
    } else {
        // Nothing to scroll: the thumb rests at the start.
        m_dPixelsPerStep = 0.0;
        m_nThumbPos = m_geometry.thumbMin;
    }
    ClampThumb();
    DrawBar();
    if (pos != m_nReportedPos) {
        m_nReportedPos = pos;
        ReportListBarValue(this, pos);
    }
}

void CSkinScrollbar::ClampThumb()
{
    const int n = Length();
    if (m_nThumbPos + kThumbLength > n - m_geometry.trailCap - kArrowLength)
        m_nThumbPos = n - m_geometry.thumbEndGap;
    // Last, so that on a bar too short for the thumb the start wins.
    if (m_nThumbPos < m_geometry.thumbMin)
        m_nThumbPos = m_geometry.thumbMin;
}

void CSkinScrollbar::DrawBar()
{
    update();
}

void CSkinScrollbar::paintEvent(QPaintEvent*)
{
    const Geometry& g = m_geometry;
    const int n = Length();
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(g.fill));
    if (g.leadCap > 0)
        SkinPiece(g.leadCapPiece).Draw(painter, At(0, 0));
    SkinPiece(g.lessArrowPiece).Draw(painter, At(g.leadCap, 0));
    const int trackStart = g.leadCap + kArrowLength;
    if (n > trackStart) {
        const QPoint start = At(trackStart, 0);
        const QSize size =
            g.orientation == Qt::Horizontal ? QSize(n - trackStart, kThickness) : QSize(kThickness, n - trackStart);
        SkinPiece(g.trackPiece).DrawTiled(painter, QRect(start, size));
    }
    SkinPiece(g.moreArrowPiece).Draw(painter, At(n - g.trailCap - kArrowLength, 0));
    if (g.trailCap > 0)
        SkinPiece(g.trailCapPiece).Draw(painter, At(n - g.trailCap, 1), QRect(0, 0, g.trailCap, g.trailCap));
    SkinPiece(g.thumbPiece).Draw(painter, At(m_nThumbPos, 0));
}

bool CSkinScrollbar::OnThumb(QPoint p) const
{
    return InBand(p) && Along(p) >= m_nThumbPos && Along(p) < m_nThumbPos + kThumbLength;
}

bool CSkinScrollbar::OnLessArrow(QPoint p) const
{
    return InBand(p) && Along(p) >= m_geometry.leadCap && Along(p) < m_geometry.leadCap + kArrowLength;
}

bool CSkinScrollbar::OnMoreArrow(QPoint p) const
{
    const int end = Length() - m_geometry.trailCap;
    return InBand(p) && Along(p) >= end - kArrowLength && Along(p) < end;
}

void CSkinScrollbar::Step(QAbstractSlider::SliderAction action)
{
    if (m_pOwnerList)
        m_pOwnerList->SendScroll(m_geometry.orientation, action);
    SyncThumbToList();
}

// The press only records what was hit; Qt's implicit grab on the accepted
// press is the capture that brings the release here wherever it happens. The
// event is not passed on: the dialog underneath would start a window drag.
void CSkinScrollbar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (OnThumb(p))
        m_bThumbHeld = true;
    if (OnMoreArrow(p)) {
        m_bMoreHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
    if (OnLessArrow(p)) {
        m_bLessHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
}

void CSkinScrollbar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_delayTimer.timerId()) {
        if (m_bLessHeld || m_bMoreHeld) {
            m_delayTimer.stop();
            m_repeatTimer.start(kRepeatMs, this);
        }
    } else if (event->timerId() == m_repeatTimer.timerId()) {
        if (m_bMoreHeld)
            Step(QAbstractSlider::SliderSingleStepAdd);
        if (m_bLessHeld)
            Step(QAbstractSlider::SliderSingleStepSub);
    } else {
        QWidget::timerEvent(event);
    }
}

void CSkinScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_bThumbHeld)
        return;
    // Centre the thumb on the pointer.
    m_nThumbPos = Along(event->position().toPoint()) - kThumbLength / 2;
    if (m_pOwnerList) {
        const int limit = m_pOwnerList->GetScrollLimit(m_geometry.orientation);
        const int pos = m_pOwnerList->GetScrollPos(m_geometry.orientation);
        if (limit > 0) {
            m_dPixelsPerStep = (Length() - m_geometry.travelGap) / double(limit);
            // From the unclamped offset: the target may lie outside the list's
            // range, and the list keeps its own position inside it.
            const double target = std::trunc((m_nThumbPos - m_geometry.thumbMin) / m_dPixelsPerStep);
            if (std::isfinite(target)) {
                const int by = TruncToInt(target) - pos;
                if (m_geometry.orientation == Qt::Horizontal)
                    m_pOwnerList->Scroll(by, 0);
                else
                    m_pOwnerList->Scroll(0, by);
            }
        }
    }
    // The list's repaint after the scroll puts the thumb where the list is.
    ClampThumb();
    DrawBar();
}

void CSkinScrollbar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    SyncThumbToList();
    m_repeatTimer.stop();
    m_delayTimer.stop();

    bool stepped = false;
    if (OnLessArrow(p) && (m_bLessHeld || !m_geometry.stepsOnlyHeld)) {
        Step(QAbstractSlider::SliderSingleStepSub);
        stepped = true;
    }
    if (OnMoreArrow(p) && (m_bMoreHeld || !m_geometry.stepsOnlyHeld)) {
        Step(QAbstractSlider::SliderSingleStepAdd);
        stepped = true;
    }
    if (!stepped && !OnThumb(p))
        Step(Along(p) > m_nThumbPos ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);

    m_bThumbHeld = false;
    m_bMoreHeld = false;
    m_bLessHeld = false;
}
