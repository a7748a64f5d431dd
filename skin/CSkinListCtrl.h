#pragma once

#include "skin/CSkinHorizontalScrollbar.h"
#include "skin/CSkinVerticleScrollbar.h"

#include <QAbstractSlider>
#include <QColor>
#include <QPointer>
#include <QTreeView>

class CSkinHeaderCtrl;
class QScrollBar;

// The shred list's view: a report-style list whose body, selection and header
// are painted in the skin's colours, scrolled by two painted bars beside it.
class CSkinListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    // Creates the painted scroll bars as siblings of the list and places them
    // once, beside its right and bottom edges. Call after the list is placed.
    void CreateSkinScrollbars();

    // The dialog's text colour for unselected rows.
    void SetTextColor(const QColor& color);

    // What the painted bars read and send. The list's own (hidden) scroll bars
    // hold the range and value: vertically the position is the top visible row
    // and the list scrolls by whole rows; horizontally both are pixels. The
    // limit is the last position, 0 when there is nothing to scroll.
    int GetScrollPos(Qt::Orientation orientation) const;
    int GetScrollLimit(Qt::Orientation orientation) const;
    // A line or page step, as the list's own scroll bar would take it.
    void SendScroll(Qt::Orientation orientation, QAbstractSlider::SliderAction action);
    // Scrolls by dx pixels and dyRows rows, kept inside the list's range.
    void Scroll(int dx, int dyRows);

    CSkinHeaderCtrl* SkinHeader() const { return m_header; }
    CSkinVerticleScrollbar* VerticalBar() const { return m_vbar; }
    CSkinHorizontalScrollbar* HorizontalBar() const { return m_hbar; }
    QColor SelectedTextColor() const { return m_crSelectedText; }
    QColor SelectedBackColor() const { return m_crSelectedBack; }

    // The body's fill and the rows' text background.
    static QColor BodyColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The current row gets the skin's dotted focus frame while the list has
    // the focus; the style's own cue is never drawn.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    // Both thumbs to the list's current position, vertical first.
    void SyncBars();
    QScrollBar* OwnScrollBar(Qt::Orientation orientation) const;

    CSkinHeaderCtrl* m_header;
    const QColor m_crSelectedText;
    const QColor m_crSelectedBack;
    // Children of the list's parent, created by CreateSkinScrollbars.
    QPointer<CSkinVerticleScrollbar> m_vbar;
    QPointer<CSkinHorizontalScrollbar> m_hbar;
};
