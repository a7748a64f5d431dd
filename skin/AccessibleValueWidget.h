#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

// What screen readers see of a painted control that stands for a number in a
// range (a scroll bar, a spin box): the widget with a value beside it, read
// as the value's text, stepped one at a time.
class AccessibleValueWidget : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    AccessibleValueWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return ValueText();
        return QAccessibleWidget::text(t);
    }

    QVariant minimumStepSize() const override { return 1; }

protected:
    virtual QString ValueText() const { return currentValue().toString(); }
};
