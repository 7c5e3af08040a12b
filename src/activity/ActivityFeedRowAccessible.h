#pragma once

#include "platform/AccessibleLeafElement.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

class ActivityFeedRowLine;

// The painted line of an Activity Feed row as assistive technology sees it: one list item that
// reads the line's texts, with the painted "Open" button and "More"/"Less" toggle as its two
// pressable children.
class ActivityFeedRowLineAccessible : public QAccessibleWidget
{
public:
    explicit ActivityFeedRowLineAccessible(ActivityFeedRowLine* line);
    ~ActivityFeedRowLineAccessible() override;

    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    ActivityFeedRowLine* line() const;

private:
    // Registered once and kept for the line's lifetime; the open button is child 0 only while the
    // row can open its thread.
    QAccessibleInterface* openControl() const;
    QAccessibleInterface* toggleControl() const;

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

// Makes assistive technology use the interfaces above for every feed row line (idempotent).
void installActivityFeedRowAccessibility();
