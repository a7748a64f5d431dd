#include "skin/CHyperLink.h"

#include "skin/SkinPalette.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    UpdateLook();
}

void CHyperLink::SetURL(const QString& url)
{
    m_url = url;
}

void CHyperLink::SetUnderline(bool underline)
{
    m_underline = underline;
    UpdateLook();
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    // Only web and mail targets are handed to the desktop; anything else
    // (a file, a program) is never launched from here.
    const QUrl url(m_url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return;
    if (QDesktopServices::openUrl(url)) {
        m_visited = true;
        UpdateLook();
    }
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    UpdateLook();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    m_hover = false;
    UpdateLook();
    QLabel::leaveEvent(event);
}

void CHyperLink::UpdateLook()
{
    QFont f = font();
    f.setUnderline(m_underline);
    setFont(f);
    QPalette p = palette();
    const QRgb colour = m_hover     ? SkinPalette::kLinkHover
                        : m_visited ? SkinPalette::kLinkVisited
                                    : SkinPalette::kLinkNormal;
    p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    setPalette(p);
}
