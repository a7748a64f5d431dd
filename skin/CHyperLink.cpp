/*
 * Shows a text link whose colour follows its hover and visited state and opens its target through
 * the desktop on a left click or on Enter or Space. The first link built installs an accessibility
 * factory, so screen readers get a link named by its text with a press action that calls Open.
 * UpdateLook rebuilds the underline and text colour from the flags after each change. Focus events
 * tell the focus marker how focus came and key presses that the keyboard is in use; paint draws
 * the dotted frame around the text when the marker shows it.
 */
#include "skin/CHyperLink.h"

#include "skin/SkinPalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>

namespace {

// What screen readers see: a link named by its accessible name (or its text),
// valued by its target, pressed to open it.
class AccessibleHyperLink : public QAccessibleWidget
{
public:
    explicit AccessibleHyperLink(CHyperLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* link = static_cast<const CHyperLink*>(widget());
        switch (t) {
        case QAccessible::Name:
            // An empty accessible name falls back to the shown text.
            return link->accessibleName().isEmpty() ? link->text() : link->accessibleName();
        case QAccessible::Value:
            return link->GetURL();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<CHyperLink*>(widget())->Open();
    }
};

QAccessibleInterface* AccessibleHyperLinkFactory(const QString& className, QObject* object)
{
    // Matched by class name so the cast is to a real CHyperLink; any other object gets null and is
    // left to other factories.
    if (className == QLatin1String("CHyperLink") && object && object->isWidgetType())
        return new AccessibleHyperLink(static_cast<CHyperLink*>(object));
    return nullptr;
}

// Room between the text and the focus frame around it.
constexpr int kFocusMargin = 1;

} // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // The function-local static runs the installation once, on the first construction, however
    // many links are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleHyperLinkFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and by a click, like a button.
    setFocusPolicy(Qt::StrongFocus);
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

void CHyperLink::Open()
{
    // Only web and mail targets are handed to the desktop; anything else
    // (a file, a program) is never launched from here.
    const QUrl url(m_url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return;
    // Visited is set only after the desktop accepted the address, so a failed open keeps the
    // normal colour.
    if (QDesktopServices::openUrl(url)) {
        m_visited = true;
        UpdateLook();
    }
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons keep the label's own handling.
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    Open();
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

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    m_focusMarker.FocusIn(event->reason());
    update();
    QLabel::focusInEvent(event);
}

void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    // Repaints so a frame drawn while focused is erased.
    update();
    QLabel::focusOutEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    m_focusMarker.KeyPressed();
    update();
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Keypad Enter counts; the same keys with Shift, Ctrl or Alt go to the label.
    if (activates && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        Open();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!m_focusMarker.Shown(*this))
        return;
    // Around the text where the label's alignment puts it, inside the label.
    const QRect text =
        style()->itemTextRect(fontMetrics(), contentsRect(), int(alignment()), isEnabled(), this->text());
    const QRect frame = text.adjusted(-kFocusMargin, -kFocusMargin, kFocusMargin, kFocusMargin) & rect();
    QPainter painter(this);
    FocusMarker::Draw(painter, frame);
}

void CHyperLink::UpdateLook()
{
    QFont f = font();
    f.setUnderline(m_underline);
    setFont(f);
    QPalette p = palette();
    // Hover wins over visited, and visited over normal.
    const QRgb colour = m_hover     ? SkinPalette::kLinkHover
                        : m_visited ? SkinPalette::kLinkVisited
                                    : SkinPalette::kLinkNormal;
    // The label draws its text in WindowText, so setting it here recolours the text.
    p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    setPalette(p);
}
