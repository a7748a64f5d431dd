#pragma once

#include <QAbstractSlider>
#include <QBasicTimer>
#include <QPoint>
#include <QWidget>

class CSkinListCtrl;

// The shred list's painted horizontal scroll bar: a 12 px strip under the
// list, drawn from bitmap pieces, that scrolls the list by pixels. Twin of
// CSkinVerticleScrollbar; it hit-tests a 20 px band across the bar and steps
// on an arrow at release wherever the press began.
class CSkinHorizontalScrollbar : public QWidget
{
    Q_OBJECT
public:
    explicit CSkinHorizontalScrollbar(QWidget* parent = nullptr);

    // The list this bar drives; set by the list right after it creates the bar.
    void SetOwnerList(CSkinListCtrl* list) { m_pOwnerList = list; }
    CSkinListCtrl* OwnerList() const { return m_pOwnerList; }
    // Moves the thumb to the list's scroll position and redraws the bar.
    void SyncThumbToList();

    // Offset of the thumb's left edge from the bar's left.
    int ThumbPos() const { return m_nThumbPos; }
    double PixelsPerStep() const { return m_dPixelsPerStep; }
    bool IsRightHeld() const { return m_bRightHeld; }
    bool IsLeftHeld() const { return m_bLeftHeld; }
    bool IsThumbHeld() const { return m_bThumbHeld; }
    bool IsDelayTimerActive() const { return m_delayTimer.isActive(); }
    bool IsRepeatTimerActive() const { return m_repeatTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ClampThumb();
    void DrawBar();
    // One line or page, then the thumb follows the list.
    void Step(QAbstractSlider::SliderAction action);
    bool OnThumb(QPoint p) const;
    bool OnLeftArrow(QPoint p) const;
    bool OnRightArrow(QPoint p) const;

    bool m_bRightHeld = false;
    bool m_bLeftHeld = false;
    bool m_bThumbHeld = false;
    int m_nThumbPos = 25;
    double m_dPixelsPerStep = 0.0;
    int m_nReportedPos = -1; // the list position screen readers were last told
    CSkinListCtrl* m_pOwnerList = nullptr;
    QBasicTimer m_delayTimer;  // runs from an arrow press until the repeat starts
    QBasicTimer m_repeatTimer; // one line per tick while an arrow is held
};
