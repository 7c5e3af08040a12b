#pragma once

#include <QAccessibleInterface>

// An element for a part a widget draws itself (a tab, a painted button): it has no object of
// its own and no children, and its texts are not set from outside.
class AccessibleLeafElement : public QAccessibleInterface
{
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};
