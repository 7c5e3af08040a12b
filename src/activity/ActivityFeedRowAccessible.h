#pragma once

#include "platform/AccessibleLeafElement.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

class ActivityFeedRow;
class ActivityFeedRowLine;

// An Activity Feed row as assistive technology sees it: one list item (the row's Tab stop) that
// reads its line's texts, holding the line's painted "Open" button and "More"/"Less" toggle, then
// the open details. The line itself is no element of its own, so the row is met once.
class ActivityFeedRowAccessible : public QAccessibleWidget
{
public:
    explicit ActivityFeedRowAccessible(ActivityFeedRow* row);
    ~ActivityFeedRowAccessible() override;

    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    ActivityFeedRowLine* line() const;

private:
    // Registered once and kept for the row's lifetime; the open button is child 0 only while the
    // row can open its thread.
    QAccessibleInterface* openControl() const;
    QAccessibleInterface* toggleControl() const;
    int controlCount() const;
    // The row's other parts shown below the line (the divider and the details).
    QWidgetList partsBelow() const;

    mutable QAccessible::Id m_openID = 0;
    mutable QAccessible::Id m_toggleID = 0;
};

// One painted control of the line: a push button with its spoken label, place and press.
class ActivityFeedRowControlAccessible : public AccessibleLeafElement, public QAccessibleActionInterface
{
public:
    enum class Control { open, detailToggle };

    ActivityFeedRowControlAccessible(ActivityFeedRowLine* line, Control control);

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ActivityFeedRowLine> m_line;
    Control m_control;
};

// Makes assistive technology use the interfaces above for every feed row (idempotent).
void installActivityFeedRowAccessibility();
