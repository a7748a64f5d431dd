#pragma once

#include "skin/SkinFonts.h"

#include <QFont>
#include <QHeaderView>

// The shred list's header, drawn from bitmap pieces over the skin's fill with
// captions in the skin's font. Resizing, clicks and drag-reordering of the
// columns are the header's own.
class CSkinHeaderCtrl : public QHeaderView
{
    Q_OBJECT
public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

    // "Verdana" with a 13-px cell, made afresh for every paint. A caption
    // whose ink would touch the pieces' outline is drawn a little smaller.
    static QFont CaptionFont();
    // The captions' font and baseline at this device pixel ratio: their ink
    // inside the pieces' outline.
    SkinFonts::FittedLine CaptionLine(qreal ratio) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Used by QHeaderView for the picture of a column being dragged.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString Caption(int logicalIndex) const;
    // One column: its left edge, middle and right end pieces, then its caption.
    void DrawItem(QPainter& painter, const QRect& r, int logicalIndex, bool leftmost,
                  const SkinFonts::FittedLine& line) const;
};
