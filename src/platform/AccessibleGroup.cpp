#include "platform/AccessibleGroup.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const kCombinesChildren = "kavoAccessibleCombinesChildren";
const char* const kHandsFocusToProxy = "kavoAccessibleHandsFocusToProxy";

class CombinedAccessible : public QAccessibleWidget
{
public:
    explicit CombinedAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

class FocusHolderAccessible : public QAccessibleWidget
{
public:
    explicit FocusHolderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    QAccessible::State state() const override
    {
        QAccessible::State held = QAccessibleWidget::state();
        held.focusable = false;
        held.focused = false;
        return held;
    }
};

QAccessibleInterface* combinedFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kCombinesChildren).toBool())
        return new CombinedAccessible(widget);
    if (widget && widget->property(kHandsFocusToProxy).toBool())
        return new FocusHolderAccessible(widget);
    return nullptr;
}

void installFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(combinedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace AccessibleGroup {

void combineChildren(QWidget* widget)
{
    installFactoryOnce();
    if (widget)
        widget->setProperty(kCombinesChildren, true);
}

bool combinesChildren(const QWidget* widget)
{
    return widget && widget->property(kCombinesChildren).toBool();
}

void handFocusToProxy(QWidget* widget)
{
    installFactoryOnce();
    if (widget)
        widget->setProperty(kHandsFocusToProxy, true);
}

} // namespace AccessibleGroup
