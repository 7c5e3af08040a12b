#pragma once

#include "platform/AccessibleLeafElement.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QString>

class SidebarConversationListCanvas;

// The painted conversation list as assistive technology sees it: a list whose children are its
// lines, one per line in the order drawn.
class SidebarConversationListAccessible : public QAccessibleWidget
{
public:
    explicit SidebarConversationListAccessible(SidebarConversationListCanvas* canvas);
    ~SidebarConversationListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

    SidebarConversationListCanvas* canvas() const;

private:
    // Registered on first use and kept per line key, so a line keeps its interface across reloads.
    mutable QHash<QString, QAccessible::Id> m_lineIDs;
};

// One line of the list: a conversation, folder or trash row (a list item with its name, whether
// it is selected, and pinned in its description), a block's heading or the trash note. The Trash
// heading holds its Empty Trash button, which the keys stop on while there is something to empty.
class SidebarConversationLineAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SidebarConversationLineAccessible(SidebarConversationListCanvas* canvas, const QString& itemKey);
    ~SidebarConversationLineAccessible() override;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QString& itemKey() const { return m_itemKey; }
    // The Trash heading's Empty Trash button; nothing on any other line.
    QAccessibleInterface* emptyTrashButton() const;

private:
    int itemIndex() const;
    bool isTrashHeading() const;

    QPointer<SidebarConversationListCanvas> m_canvas;
    QString m_itemKey;
    mutable QAccessible::Id m_emptyTrashID = 0;
};

// The Empty Trash button drawn on the Trash heading: a stop of the keys that a screen reader can
// press while there is something to empty, disabled and no stop while there is nothing.
class SidebarEmptyTrashAccessible : public AccessibleLeafElement, public QAccessibleActionInterface
{
public:
    explicit SidebarEmptyTrashAccessible(SidebarConversationListCanvas* canvas);

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isStop() const;

    QPointer<SidebarConversationListCanvas> m_canvas;
};

// Makes assistive technology use the interfaces above for the conversation list (idempotent).
void installSidebarConversationListAccessibility();
