#include "skin/CSkinVerticleScrollbar.h"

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
constexpr int kCapLength = 11; // end cap at the top, corner piece at the bottom
constexpr int kArrowLength = 26;
constexpr int kThumbLength = 26;
constexpr int kThumbMin = 36;    // the thumb overlaps the up arrow by one pixel
constexpr int kThumbEndGap = 62; // n - 62 is the thumb's lowest offset
constexpr int kTravelGap = 98;   // n - 98 pixels of travel span the list's limit
constexpr int kDelayMs = 250;
constexpr int kRepeatMs = 50;
const QColor kFill = QColor::fromRgb(SkinPalette::kVerticalBarFill);

// A double as int, truncated toward zero; out-of-range values are pinned
// far beyond any scroll range, which the list clamps anyway.
int TruncToInt(double value)
{
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

} // namespace

CSkinVerticleScrollbar::CSkinVerticleScrollbar(QWidget* parent) : QWidget(parent)
{
    // The whole bar is drawn on every paint; nothing below needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer-only: the list scrolls from the keyboard itself. Screen readers
    // see a scroll bar (made before anything asks them about it).
    InstallListBarAccessibility();
    setAccessibleName(QStringLiteral("垂直滚动条"));
}

void CSkinVerticleScrollbar::SyncThumbToList()
{
    if (!m_pOwnerList)
        return;
    const int pos = m_pOwnerList->GetScrollPos(Qt::Vertical);
    const int limit = m_pOwnerList->GetScrollLimit(Qt::Vertical);
    const int n = height();
    if (limit > 0) {
        m_dPixelsPerStep = (n - kTravelGap) / double(limit);
        m_nThumbPos = TruncToInt(m_dPixelsPerStep * pos) + kThumbMin;
    } else {
        // Nothing to scroll: the thumb rests at the top.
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

void CSkinVerticleScrollbar::ClampThumb()
{
    const int n = height();
    if (m_nThumbPos + kThumbLength > n - kCapLength - kArrowLength)
        m_nThumbPos = n - kThumbEndGap;
    // Last, so that on a bar too short for the thumb the top wins.
    if (m_nThumbPos < kThumbMin)
        m_nThumbPos = kThumbMin;
}

void CSkinVerticleScrollbar::DrawBar()
{
    update();
}

void CSkinVerticleScrollbar::paintEvent(QPaintEvent*)
{
    const int n = height();
    QPainter painter(this);
    painter.fillRect(rect(), kFill);
    SkinPiece(IDB_VSCROLL_TOPCAP).Draw(painter, QPoint(0, 0));
    SkinPiece(IDB_VSCROLL_UP).Draw(painter, QPoint(0, kCapLength));
    const int trackTop = kCapLength + kArrowLength;
    if (n > trackTop)
        SkinPiece(IDB_VSCROLL_TRACK).DrawTiled(painter, QRect(0, trackTop, kThickness, n - trackTop));
    SkinPiece(IDB_VSCROLL_DOWN).Draw(painter, QPoint(0, n - kCapLength - kArrowLength));
    SkinPiece(IDB_VSCROLL_CORNER).Draw(painter, QPoint(1, n - kCapLength), QRect(0, 0, kCapLength, kCapLength));
    SkinPiece(IDB_VSCROLL_THUMB).Draw(painter, QPoint(0, m_nThumbPos));
}

bool CSkinVerticleScrollbar::OnThumb(QPoint p) const
{
    return p.x() >= 0 && p.x() < kThickness && p.y() >= m_nThumbPos && p.y() < m_nThumbPos + kThumbLength;
}

bool CSkinVerticleScrollbar::OnUpArrow(QPoint p) const
{
    return p.x() >= 0 && p.x() < kThickness && p.y() >= kCapLength && p.y() < kCapLength + kArrowLength;
}

bool CSkinVerticleScrollbar::OnDownArrow(QPoint p) const
{
    const int n = height();
    return p.x() >= 0 && p.x() < kThickness && p.y() >= n - kCapLength - kArrowLength && p.y() < n - kCapLength;
}

void CSkinVerticleScrollbar::Step(QAbstractSlider::SliderAction action)
{
    if (m_pOwnerList)
        m_pOwnerList->SendScroll(Qt::Vertical, action);
    SyncThumbToList();
}

// The press only records what was hit; Qt's implicit grab on the accepted
// press is the capture that brings the release here wherever it happens. The
// event is not passed on: the dialog underneath would start a window drag.
void CSkinVerticleScrollbar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (OnThumb(p))
        m_bThumbHeld = true;
    if (OnDownArrow(p)) {
        m_bDownHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
    if (OnUpArrow(p)) {
        m_bUpHeld = true;
        m_delayTimer.start(kDelayMs, this);
    }
}

void CSkinVerticleScrollbar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_delayTimer.timerId()) {
        if (m_bUpHeld || m_bDownHeld) {
            m_delayTimer.stop();
            m_repeatTimer.start(kRepeatMs, this);
        }
    } else if (event->timerId() == m_repeatTimer.timerId()) {
        if (m_bDownHeld)
            Step(QAbstractSlider::SliderSingleStepAdd);
        if (m_bUpHeld)
            Step(QAbstractSlider::SliderSingleStepSub);
    } else {
        QWidget::timerEvent(event);
    }
}

void CSkinVerticleScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_bThumbHeld)
        return;
    // Centre the thumb on the pointer.
    m_nThumbPos = event->position().toPoint().y() - kThumbLength / 2;
    if (m_pOwnerList) {
        const int limit = m_pOwnerList->GetScrollLimit(Qt::Vertical);
        const int pos = m_pOwnerList->GetScrollPos(Qt::Vertical);
        if (limit > 0) {
            m_dPixelsPerStep = (height() - kTravelGap) / double(limit);
            // From the unclamped offset: the target may lie outside the list's
            // range, and the list keeps its own position inside it.
            const double target = std::trunc((m_nThumbPos - kThumbMin) / m_dPixelsPerStep);
            if (std::isfinite(target))
                m_pOwnerList->Scroll(0, TruncToInt(target) - pos);
        }
    }
    // The list's repaint after the scroll puts the thumb on its actual row.
    ClampThumb();
    DrawBar();
}

void CSkinVerticleScrollbar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    SyncThumbToList();
    m_repeatTimer.stop();
    m_delayTimer.stop();

    bool stepped = false;
    if (OnUpArrow(p) && m_bUpHeld) {
        Step(QAbstractSlider::SliderSingleStepSub);
        stepped = true;
    }
    if (OnDownArrow(p) && m_bDownHeld) {
        Step(QAbstractSlider::SliderSingleStepAdd);
        stepped = true;
    }
    if (!stepped && !OnThumb(p))
        Step(p.y() > m_nThumbPos ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);

    m_bThumbHeld = false;
    m_bUpHeld = false;
    m_bDownHeld = false;
}
