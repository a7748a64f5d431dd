/*
 * Shows one line of plain text, shortened with an ellipsis when it is wider than the label. The
 * text up to its first colon and the blanks after it is kept, and only the rest is elided in the
 * middle.
 */
#include "skin/CStatusLine.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

} // namespace

CStatusLine::CStatusLine(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString CStatusLine::Elided(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The prefix runs up to the first colon and the blanks after it.
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        qsizetype end = colon + 1;
        while (end < text.size() && text[end] == u' ')
            ++end;
        const QString prefix = text.left(end);
        const int room = width - metrics.horizontalAdvance(prefix);
        // Otherwise, when nothing follows the prefix or there is no room for even an ellipsis, the
        // whole text is cut at the right.
        if (end < text.size() && room >= metrics.horizontalAdvance(kEllipsis))
            return prefix + metrics.elidedText(text.mid(end), Qt::ElideMiddle, room);
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString CStatusLine::ShownText() const
{
    return Elided(text(), fontMetrics(), contentsRect().width());
}

void CStatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the shortened text, not the label's own, with the alignment mirrored for
    // right-to-left layouts.
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
