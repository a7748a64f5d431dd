#include "skin/CSkinHeaderCtrl.h"

#include "skin/SkinFonts.h"
#include "skin/SkinPalette.h"
#include "skin/SkinPiece.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFill = QColor::fromRgb(SkinPalette::kHeaderFill);
constexpr int kMaxPieceHeight = 16; // pieces are copied at most this high
constexpr int kPieceOutline = 1;    // the pieces' outline rows, at their top and bottom
constexpr int kMaxCaption = 255;
// Glyphs as tall as captions have (an ideograph, brackets, descenders, the
// ellipsis): fitted with them, every caption and each cut form of it is drawn
// at one size.
const QString kTallGlyphs = QStringLiteral("\u56FD()gjy\u2026");

// Copies a piece, or its first `columns` columns, at (x, y).
void DrawPiece(QPainter& painter, int x, int y, const ScaledPicture& piece, int columns = -1)
{
    const QSize size = piece.Size();
    const int width = columns < 0 ? size.width() : std::min(columns, size.width());
    piece.Draw(painter, QPoint(x, y), QRect(0, 0, width, std::min(size.height(), kMaxPieceHeight)));
}

// The 1-px middle piece in every column from x to end (exclusive), at the top.
void TileMiddle(QPainter& painter, int x, int end)
{
    const ScaledPicture& middle = SkinPiece(IDB_HEADER_MIDDLE);
    if (end > x)
        middle.DrawTiled(painter, QRect(x, 0, end - x, std::min(middle.Size().height(), kMaxPieceHeight)));
}

} // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    // A report list's columns keep their widths; the last one does not stretch.
    setStretchLastSection(false);
    // Every paint covers the whole header, so no background erase.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont CSkinHeaderCtrl::CaptionFont()
{
    return SkinFonts::HeaderCaptionFont();
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    painter.fillRect(client, kFill);

    TileMiddle(painter, client.left(), client.right() + 1);

    const SkinFonts::FittedLine line = CaptionLine(ScaledPicture::RatioOf(painter));
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), client.height());
        DrawItem(painter, r, i, visualIndex(i) == 0, line);
    }
}

void CSkinHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, kFill);
    DrawItem(*painter, rect, logicalIndex, visualIndex(logicalIndex) == 0,
             CaptionLine(ScaledPicture::RatioOf(*painter)));
    painter->restore();
}

QString CSkinHeaderCtrl::Caption(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString().left(kMaxCaption)
                   : QString();
}

SkinFonts::FittedLine CSkinHeaderCtrl::CaptionLine(qreal ratio) const
{
    // Every caption on one baseline, all of their ink between the outline
    // rows, which the scaled pieces give these device rows.
    const int pieceRows = std::min(SkinPiece(IDB_HEADER_MIDDLE).Size().height(), kMaxPieceHeight);
    const int top = int(std::lround(ratio * kPieceOutline));
    const int bottom = int(std::lround(ratio * (pieceRows - kPieceOutline)));
    QStringList captions{kTallGlyphs};
    for (int i = 0; i < count(); ++i)
        captions << Caption(i);
    return SkinFonts::FitInRows(CaptionFont(), captions, ratio, top, bottom);
}

void CSkinHeaderCtrl::DrawItem(QPainter& painter, const QRect& r, int logicalIndex, bool leftmost,
                               const SkinFonts::FittedLine& line) const
{
    const ScaledPicture& middle = SkinPiece(IDB_HEADER_MIDDLE);
    const int left = r.left();
    const int right = r.left() + r.width(); // exclusive

    // The leftmost column, wherever it came from, gets the left end piece.
    if (leftmost)
        DrawPiece(painter, left, r.top(), SkinPiece(IDB_HEADER_LEFT));
    else
        DrawPiece(painter, left + 1, r.top(), middle, 1);
    TileMiddle(painter, left + 2, right - 2);
    // The right end piece doubles as the separator from the next column.
    DrawPiece(painter, right - 2, 0, SkinPiece(IDB_HEADER_RIGHT));

    painter.setFont(line.font);
    painter.setPen(QColor::fromRgb(SkinPalette::kHeaderCaption));
    painter.setBackgroundMode(Qt::TransparentMode);
    // One line on the pieces, centred, ampersands literal, cut with an ellipsis.
    const QFontMetricsF metrics(line.font);
    const QString shown = metrics.elidedText(Caption(logicalIndex), Qt::ElideRight, r.width());
    const qreal x = r.left() + (r.width() - metrics.horizontalAdvance(shown)) / 2;
    painter.drawText(QPointF(x, r.top() + line.baseline), shown);
}
