#pragma once

#include <QAbstractSlider>
#include <QBasicTimer>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <QWidget>

class CSkinListCtrl;

// One of the shred list's painted scroll bars: a 12 px strip drawn from
// bitmap pieces that scrolls the list. Apart from the thumb's pixel offset it
// keeps no scroll state: every sync reads the list's position and limit
// again. Lengths run along the bar's orientation, breadths across it; the two
// bars differ only in their geometry table.
class CSkinScrollbar : public QWidget
{
    Q_OBJECT
public:
    struct Geometry
    {
        Qt::Orientation orientation;
        int hitBreadth;     // pointer band across the bar, from its near edge
        int leadCap;        // a cap before the first arrow (0: none)
        int trailCap;       // a corner after the last arrow (0: none)
        int thumbMin;       // the thumb's first offset: it overlaps the first arrow by a pixel
        int thumbEndGap;    // n - thumbEndGap is the thumb's last offset
        int travelGap;      // n - travelGap pixels of travel span the list's limit
        bool stepsOnlyHeld; // an arrow steps at release only when the press began on it
        QRgb fill;
        unsigned leadCapPiece;   // bitmap ids; caps unused where their length is 0
        unsigned lessArrowPiece; // left or up
        unsigned trackPiece;
        unsigned moreArrowPiece; // right or down
        unsigned trailCapPiece;  // drawn a pixel in across the bar, its first trailCap square
        unsigned thumbPiece;
        const char* accessibleName; // UTF-8
    };

    CSkinScrollbar(const Geometry& geometry, QWidget* parent);

    // The list this bar drives; set by the list right after it creates the bar.
    void SetOwnerList(CSkinListCtrl* list) { m_pOwnerList = list; }
    CSkinListCtrl* OwnerList() const { return m_pOwnerList; }
    Qt::Orientation Orientation() const { return m_geometry.orientation; }
    // Moves the thumb to the list's scroll position and redraws the bar.
    void SyncThumbToList();

    // Offset of the thumb's near edge from the bar's start.
    int ThumbPos() const { return m_nThumbPos; }
    double PixelsPerStep() const { return m_dPixelsPerStep; }
    bool IsThumbHeld() const { return m_bThumbHeld; }
    bool IsDelayTimerActive() const { return m_delayTimer.isActive(); }
    bool IsRepeatTimerActive() const { return m_repeatTimer.isActive(); }

protected:
    // The arrow towards the start (left, up) or the end (right, down) is held.
    bool IsLessHeld() const { return m_bLessHeld; }
    bool IsMoreHeld() const { return m_bMoreHeld; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int Length() const;
    int Along(QPoint p) const;
    bool InBand(QPoint p) const;
    QPoint At(int along, int across) const;
    void ClampThumb();
    void DrawBar();
    // One line or page, then the thumb follows the list.
    void Step(QAbstractSlider::SliderAction action);
    bool OnThumb(QPoint p) const;
    bool OnLessArrow(QPoint p) const;
    bool OnMoreArrow(QPoint p) const;

    const Geometry& m_geometry;
    CSkinListCtrl* m_pOwnerList = nullptr;
    bool m_bLessHeld = false;
    bool m_bMoreHeld = false;
    bool m_bThumbHeld = false;
    int m_nThumbPos;
    double m_dPixelsPerStep = 0.0;
    int m_nReportedPos = -1;   // the list position screen readers were last told
    QBasicTimer m_delayTimer;  // runs from an arrow press until the repeat starts
    QBasicTimer m_repeatTimer; // one line per tick while an arrow is held
};
