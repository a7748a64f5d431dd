#pragma once

#include <QAbstractSlider>
#include <QBasicTimer>
#include <QPoint>
#include <QWidget>

class CSkinListCtrl;

// The shred list's painted vertical scroll bar: a 12 px strip to the right of
// the list, drawn from bitmap pieces, that scrolls the list by rows. Apart from
// the thumb's pixel offset it keeps no scroll state: every sync reads the
// list's position and limit again.
class CSkinVerticleScrollbar : public QWidget
{
    Q_OBJECT
public:
    explicit CSkinVerticleScrollbar(QWidget* parent = nullptr);

    // The list this bar drives; set by the list right after it creates the bar.
    void SetOwnerList(CSkinListCtrl* list) { m_pOwnerList = list; }
    CSkinListCtrl* OwnerList() const { return m_pOwnerList; }
    // Moves the thumb to the list's scroll position and redraws the bar.
    void SyncThumbToList();

    // Offset of the thumb's top edge from the bar's top.
    int ThumbPos() const { return m_nThumbPos; }
    double PixelsPerStep() const { return m_dPixelsPerStep; }
    bool IsUpHeld() const { return m_bUpHeld; }
    bool IsDownHeld() const { return m_bDownHeld; }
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
    bool OnUpArrow(QPoint p) const;
    bool OnDownArrow(QPoint p) const;

    CSkinListCtrl* m_pOwnerList = nullptr;
    bool m_bUpHeld = false;
    bool m_bDownHeld = false;
    bool m_bThumbHeld = false;
    int m_nThumbPos = 36;
    double m_dPixelsPerStep = 0.0;
    int m_nReportedPos = -1;   // the list position screen readers were last told
    QBasicTimer m_delayTimer;  // runs from an arrow press until the repeat starts
    QBasicTimer m_repeatTimer; // one line per tick while an arrow is held
};
