#include "skin/CSkinListCtrl.h"

#include "skin/CSkinHeaderCtrl.h"
#include "skin/FocusMarker.h"
#include "skin/SkinPalette.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kBarThickness = 12;

// Paints each cell as a report list does: no focus cue, and a selected row's
// image as it is, not tinted with the selection. The selection itself is the
// palette's flat highlight.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        if ((option->state & QStyle::State_Selected) && !option->icon.isNull()) {
            const QPixmap image = option->icon.pixmap(option->decorationSize);
            QIcon untinted(image);
            untinted.addPixmap(image, QIcon::Selected);
            option->icon = untinted;
        }
    }
};

bool IsMoveKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
           key == Qt::Key_Home || key == Qt::Key_End;
}

// A rectangle from its four edges, right and bottom exclusive.
QRect FromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

CSkinListCtrl::CSkinListCtrl(QWidget* parent)
    : QTreeView(parent), m_header(new CSkinHeaderCtrl(this)),
      m_crSelectedText(QColor::fromRgb(SkinPalette::kSelectedText)),
      m_crSelectedBack(QColor::fromRgb(SkinPalette::kSelectedBackground))
{
    setHeader(m_header);
    // QTreeView pins its first column in place; in a report list every
    // column can be dragged, to the front too.
    m_header->setFirstSectionMovable(true);

    // Report view: flat rows of equal height, whole rows selected, the
    // current row framed by the skin (drawRow), not by the style.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(false);
    setItemDelegate(new RowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);

    // The body in the skin's fill; selected rows in the skin's colours in both
    // the active and the inactive group, so that they look the same whether
    // or not the list has the focus. The selection itself is never touched.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, BodyColor());
    colours.setColor(QPalette::AlternateBase, BodyColor());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, m_crSelectedBack);
        colours.setColor(group, QPalette::HighlightedText, m_crSelectedText);
    }
    setPalette(colours);
}

QColor CSkinListCtrl::BodyColor()
{
    return QColor::fromRgb(SkinPalette::kListBody);
}

CSkinListCtrl::~CSkinListCtrl()
{
    // The bars belong to the parent but must not outlive the list they drive.
    delete m_vbar.data();
    delete m_hbar.data();
}

void CSkinListCtrl::CreateSkinScrollbars()
{
    QWidget* parent = parentWidget();
    if (!parent || m_vbar || m_hbar)
        return;

    // The list's own bars stay out of the way; their range and value remain
    // the list's scroll state, which the painted bars read and drive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Outer rectangle in the parent's coordinates, right and bottom exclusive.
    const QRect outer = geometry();
    const int l = outer.x();
    const int t = outer.y();
    const int r = outer.x() + outer.width();
    const int b = outer.y() + outer.height();

    // From one pixel above the list to 11 px below it, at its right.
    m_vbar = new CSkinVerticleScrollbar(parent);
    m_vbar->setGeometry(FromEdges(r, t - 1, r + kBarThickness, b + 11));
    // Over the list's bottom pixel row; its right end overlaps the vertical
    // bar's first column.
    m_hbar = new CSkinHorizontalScrollbar(parent);
    m_hbar->setGeometry(FromEdges(l, b - 1, r + 1, b - 1 + kBarThickness));

    m_vbar->SetOwnerList(this);
    m_hbar->SetOwnerList(this);
    m_vbar->show();
    m_hbar->show();
}

void CSkinListCtrl::SetTextColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::Text, color);
    colours.setColor(QPalette::Inactive, QPalette::Text, color);
    setPalette(colours);
}

QScrollBar* CSkinListCtrl::OwnScrollBar(Qt::Orientation orientation) const
{
    return orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
}

int CSkinListCtrl::GetScrollPos(Qt::Orientation orientation) const
{
    // A pending row layout would leave the range and value stale.
    const_cast<CSkinListCtrl*>(this)->executeDelayedItemsLayout();
    return OwnScrollBar(orientation)->value();
}

int CSkinListCtrl::GetScrollLimit(Qt::Orientation orientation) const
{
    const_cast<CSkinListCtrl*>(this)->executeDelayedItemsLayout();
    return OwnScrollBar(orientation)->maximum();
}

void CSkinListCtrl::SendScroll(Qt::Orientation orientation, QAbstractSlider::SliderAction action)
{
    executeDelayedItemsLayout();
    OwnScrollBar(orientation)->triggerAction(action);
}

void CSkinListCtrl::Scroll(int dx, int dyRows)
{
    executeDelayedItemsLayout();
    if (dx != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dyRows != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dyRows);
}

void CSkinListCtrl::SyncBars()
{
    if (m_vbar)
        m_vbar->SyncThumbToList();
    if (m_hbar)
        m_hbar->SyncThumbToList();
}

void CSkinListCtrl::paintEvent(QPaintEvent* event)
{
    SyncBars();
    QTreeView::paintEvent(event);
    // With the focus and no current row (an empty list), the frame runs
    // around the body instead, so the focus is never invisible.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        FocusMarker::Draw(painter, viewport()->rect());
    }
}

void CSkinListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || index.row() != current.row() || index.parent() != current.parent())
        return;
    // Across every column, kept within the body when it is scrolled sideways.
    const QRect row(-horizontalOffset(), option.rect.top(), header()->length(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // On a selected row the dots take the selected text's colour, so that
    // they show on the flat selection.
    if (selected)
        FocusMarker::Draw(*painter, row & viewport()->rect(), m_crSelectedText);
    else
        FocusMarker::Draw(*painter, row & viewport()->rect());
}

void CSkinListCtrl::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void CSkinListCtrl::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void CSkinListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    viewport()->update();
}

// The syncs run before the default handling, so they see the position from
// before the turn or key press; the thumbs reach the new position at the
// repaint that follows the scroll, or at the key release.
void CSkinListCtrl::wheelEvent(QWheelEvent* event)
{
    SyncBars();
    QTreeView::wheelEvent(event);
}

void CSkinListCtrl::keyPressEvent(QKeyEvent* event)
{
    SyncBars();
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // A move key brings the current row into view even when it stays the
    // current row (Home on the first row after scrolling away with the bars).
    if (IsMoveKey(event->key()) && before.isValid() && currentIndex() == before)
        scrollTo(before);
}

void CSkinListCtrl::keyReleaseEvent(QKeyEvent* event)
{
    SyncBars();
    QTreeView::keyReleaseEvent(event);
}

void CSkinListCtrl::updateGeometries()
{
    // Ranges change here (rows added, columns resized): the thumbs follow.
    QTreeView::updateGeometries();
    // A line to the side is one character of the list's font, not Qt's third
    // of the view.
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    SyncBars();
}
