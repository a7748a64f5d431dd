/*
 * Lets screen readers see the list's painted scroll bars as scroll bars. A factory, installed
 * once, answers for CSkinScrollbar objects with an interface that reads and sets the owning list's
 * scroll position on the bar's axis. The list is looked up through the owner function on every
 * call, so a bar with no list reports 0 for each value and ignores writes. ReportListBarValue
 * sends value changes only while accessibility is active.
 */
#include "skin/ListBarAccessible.h"

#include "skin/AccessibleValueWidget.h"
#include "skin/CSkinListCtrl.h"
#include "skin/CSkinScrollbar.h"

#include <QAccessible>

#include <algorithm>

namespace {

using OwnerOf = CSkinListCtrl* (*)(QWidget* bar);

// A painted bar as screen readers see it: a scroll bar valued by the list's
// position on the bar's axis.
class AccessibleListBar : public AccessibleValueWidget
{
public:
    AccessibleListBar(QWidget* bar, Qt::Orientation orientation, OwnerOf owner)
        : AccessibleValueWidget(bar, QAccessible::ScrollBar), m_orientation(orientation), m_owner(owner)
    {
    }

    QVariant currentValue() const override { return Position(); }
    QVariant minimumValue() const override { return 0; }
    QVariant maximumValue() const override
    {
        const CSkinListCtrl* list = List();
        // A negative limit is clamped to 0, so the range never ends below its start.
        return list ? std::max(0, list->GetScrollLimit(m_orientation)) : 0;
    }
    void setCurrentValue(const QVariant& value) override
    {
        CSkinListCtrl* list = List();
        if (!list)
            return;
        // The list is scrolled by a distance, so the wanted position becomes the difference from
        // the current one: asking for 40 at position 25 scrolls by 15.
        const int by = value.toInt() - list->GetScrollPos(m_orientation);
        if (m_orientation == Qt::Vertical)
            list->Scroll(0, by);
        else
            list->Scroll(by, 0);
    }

private:
    CSkinListCtrl* List() const { return m_owner(widget()); }
    int Position() const
    {
        const CSkinListCtrl* list = List();
        return list ? list->GetScrollPos(m_orientation) : 0;
    }

    Qt::Orientation m_orientation;
    OwnerOf m_owner;
};

QAccessibleInterface* ListBarFactory(const QString& className, QObject* object)
{
    // Asked for each class up the bar's hierarchy; answered at the common base.
    if (className != QLatin1String("CSkinScrollbar"))
        return nullptr;
    auto* bar = qobject_cast<CSkinScrollbar*>(object);
    if (!bar)
        return nullptr;
    // The lambda captures nothing and so converts to OwnerOf; its static_cast holds because the
    // qobject_cast above has accepted the object.
    return new AccessibleListBar(bar, bar->Orientation(),
                                 [](QWidget* w) { return static_cast<CSkinScrollbar*>(w)->OwnerList(); });
}

} // namespace

void InstallListBarAccessibility()
{
    // A local static is initialised exactly once, even across threads, so every bar may call this
    // and the factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(ListBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ReportListBarValue(QWidget* bar, int position)
{
    // With no assistive technology listening, no event is built.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(bar, position);
    QAccessible::updateAccessibility(&event);
}
