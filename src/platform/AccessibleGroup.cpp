#include "platform/AccessibleGroup.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const kCombinesChildren = "kavoAccessibleCombinesChildren";

class CombinedAccessible : public QAccessibleWidget
{
public:
    explicit CombinedAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* combinedFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kCombinesChildren).toBool())
        return new CombinedAccessible(widget);
    return nullptr;
}

} // namespace

namespace AccessibleGroup {

void combineChildren(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(combinedFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (widget)
        widget->setProperty(kCombinesChildren, true);
}

bool combinesChildren(const QWidget* widget)
{
    return widget && widget->property(kCombinesChildren).toBool();
}

} // namespace AccessibleGroup
