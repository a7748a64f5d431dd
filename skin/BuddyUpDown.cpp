#include "skin/BuddyUpDown.h"

#include "skin/AccessibleValueWidget.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimerEvent>

#include <algorithm>

namespace {

// What screen readers see: a spin box valued by the edit's number, in the
// range the arrows step through, that they can also set.
class AccessibleBuddyUpDown : public AccessibleValueWidget
{
public:
    explicit AccessibleBuddyUpDown(BuddyUpDown* upDown) : AccessibleValueWidget(upDown, QAccessible::SpinBox) {}

    QVariant currentValue() const override
    {
        const std::optional<int> value = UpDown()->BuddyValue();
        return value ? QVariant(*value) : QVariant();
    }
    QVariant minimumValue() const override { return BuddyUpDown::kLower; }
    QVariant maximumValue() const override { return BuddyUpDown::kUpper; }
    void setCurrentValue(const QVariant& value) override
    {
        const int number = std::clamp(value.toInt(), BuddyUpDown::kLower, BuddyUpDown::kUpper);
        UpDown()->Buddy()->setText(QString::number(number));
    }

protected:
    QString ValueText() const override { return UpDown()->Buddy()->text(); }

private:
    BuddyUpDown* UpDown() const { return static_cast<BuddyUpDown*>(widget()); }
};

QAccessibleInterface* AccessibleBuddyUpDownFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("BuddyUpDown") && object && object->isWidgetType())
        return new AccessibleBuddyUpDown(static_cast<BuddyUpDown*>(object));
    return nullptr;
}

// The buddy's frame width, as its style draws it.
int FrameOf(QLineEdit* edit)
{
    if (!edit->hasFrame())
        return 0;
    QStyleOptionFrame option;
    option.initFrom(edit);
    return edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
}

// A button face with a one-pixel bevel, lit along its top and left and
// shaded along its bottom and right; sunken the other way round. Filled, not
// stroked, so that it lands on whole pixels at any device pixel ratio.
void DrawFace(QPainter& painter, const QRect& face, const QPalette& colours, bool sunken)
{
    painter.fillRect(face, colours.button());
    const QColor lit = colours.color(QPalette::Light);
    const QColor shaded = colours.color(QPalette::Dark);
    const QColor& topLeft = sunken ? shaded : lit;
    const QColor& bottomRight = sunken ? lit : shaded;
    painter.fillRect(QRect(face.left(), face.top(), face.width(), 1), topLeft);
    painter.fillRect(QRect(face.left(), face.top(), 1, face.height()), topLeft);
    painter.fillRect(QRect(face.left(), face.bottom(), face.width(), 1), bottomRight);
    painter.fillRect(QRect(face.right(), face.top(), 1, face.height()), bottomRight);
}

// A small solid triangle, `width` pixels at its base, pointing up or down,
// centred in `area`.
void DrawArrow(QPainter& painter, const QRect& area, bool up, const QColor& colour)
{
    const int width = std::max(3, std::min(area.width() - 4, 7)) | 1; // odd, so it has a tip
    const int height = (width + 1) / 2;
    const int left = area.left() + (area.width() - width) / 2;
    const int top = area.top() + (area.height() - height) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < height; ++row) {
        const int inset = up ? height - 1 - row : row;
        painter.fillRect(QRect(left + inset, top + row, width - 2 * inset, 1), colour);
    }
    painter.restore();
}

} // namespace

BuddyUpDown::BuddyUpDown(QLineEdit* buddy, int width, QWidget* parent)
    : QAbstractSpinBox(parent), m_buddy(buddy), m_frame(FrameOf(buddy)), m_width(std::max(1, width - 2 * m_frame))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleBuddyUpDownFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setButtonSymbols(UpDownArrows);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    lineEdit()->hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The edit's text stops where the arrows begin.
    m_buddy->setTextMargins(0, 0, m_width, 0);
    connect(m_buddy, &QLineEdit::textChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        QAccessibleValueChangeEvent event(this, BuddyValue() ? QVariant(*BuddyValue()) : QVariant());
        QAccessible::updateAccessibility(&event);
    });
}

QRect BuddyUpDown::RectInBuddy(const QRect& buddyRect) const
{
    const QRect inner = buddyRect.adjusted(m_frame, m_frame, -m_frame, -m_frame);
    return QRect(inner.right() + 1 - m_width, inner.top(), m_width, inner.height());
}

std::optional<int> BuddyUpDown::BuddyValue() const
{
    bool ok = false;
    const int shown = m_buddy->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(shown) : std::nullopt;
}

void BuddyUpDown::stepBy(int steps)
{
    if (const std::optional<int> shown = BuddyValue())
        m_position = std::clamp(*shown, kLower, kUpper);
    m_position = std::clamp(m_position + steps, kLower, kUpper);
    m_buddy->setText(QString::number(m_position));
}

QAbstractSpinBox::StepEnabled BuddyUpDown::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

QRect BuddyUpDown::PartRect(Part part) const
{
    const int half = height() / 2;
    switch (part) {
    case Part::Up:
        return QRect(0, 0, width(), half);
    case Part::Down:
        return QRect(0, half, width(), height() - half);
    case Part::None:
        break;
    }
    return QRect();
}

BuddyUpDown::Part BuddyUpDown::PartAt(const QPoint& point) const
{
    if (PartRect(Part::Up).contains(point))
        return Part::Up;
    if (PartRect(Part::Down).contains(point))
        return Part::Down;
    return Part::None;
}

void BuddyUpDown::StepPart(Part part)
{
    if (part == Part::Up)
        stepBy(1);
    else if (part == Part::Down)
        stepBy(-1);
}

void BuddyUpDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    for (const Part part : {Part::Up, Part::Down}) {
        const QRect face = PartRect(part);
        // Pressed while the pointer is still on it: sunk, its arrow moved in.
        const bool sunken = m_pressed == part && PartAt(m_pointer) == part;
        DrawFace(painter, face, colours, sunken);
        const QColor arrow = colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        DrawArrow(painter, face.adjusted(1, 1, -1, -1).translated(sunken ? QPoint(1, 1) : QPoint()), part == Part::Up,
                  arrow);
    }
}

void BuddyUpDown::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_pointer = event->position().toPoint();
    m_pressed = PartAt(m_pointer);
    if (m_pressed == Part::None)
        return;
    // A press steps at once; held, the arrow repeats after a pause.
    StepPart(m_pressed);
    m_repeat.start(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, this), this);
    update();
}

void BuddyUpDown::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    m_pointer = event->position().toPoint();
    if (m_pressed != Part::None)
        update();
}

void BuddyUpDown::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_repeat.stop();
    m_pressed = Part::None;
    update();
}

void BuddyUpDown::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_repeat.timerId()) {
        QAbstractSpinBox::timerEvent(event);
        return;
    }
    m_repeat.start(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, this), this);
    // Only while the pointer stays on the arrow that was pressed.
    if (PartAt(m_pointer) == m_pressed)
        StepPart(m_pressed);
}

void BuddyUpDown::contextMenuEvent(QContextMenuEvent* event)
{
    // The hidden line edit's menu has nothing to offer here.
    event->accept();
}
