#include "chat/bubbles/ResultsCompactAccessibilityModifier.h"

#include <QWidget>

namespace {

const char* const kCombinedProperty = "kavoAccessibilityCombined";

} // namespace

void ResultsCompactAccessibilityModifier::apply(QWidget* content) const
{
    if (!content)
        return;
    content->setProperty(kCombinedProperty, combineChildren);
    if (combineChildren) {
        content->setAccessibleName(label);
        // One element: the children are read through the label, not one by one.
        for (QWidget* child : content->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
    } else {
        content->setAccessibleName(QString());
    }
}

bool ResultsCompactAccessibilityModifier::isReachable(const QWidget* widget)
{
    for (const QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        if (ancestor->property(kCombinedProperty).toBool())
            return false;
    }
    return widget != nullptr;
}
