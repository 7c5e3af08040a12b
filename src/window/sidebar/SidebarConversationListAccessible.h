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
// it is selected, and pinned in its description), or a block's header or the trash note. The
// Trash heading holds its Empty Trash button while there is nothing to empty (the button is the
// line itself while there is).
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
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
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

private:
    int itemIndex() const;
    // The Trash heading with its button drawn disabled.
    bool holdsDisabledEmptyTrash() const;

    QPointer<SidebarConversationListCanvas> m_canvas;
    QString m_itemKey;
    mutable QAccessible::Id m_emptyTrashID = 0;
};

// The Empty Trash button drawn disabled on the Trash heading while there is nothing to empty: in
// the tree as a sighted user sees it, disabled and no stop of the keys.
class SidebarDisabledEmptyTrashAccessible : public AccessibleLeafElement
{
public:
    explicit SidebarDisabledEmptyTrashAccessible(SidebarConversationListCanvas* canvas);

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override;

private:
    QPointer<SidebarConversationListCanvas> m_canvas;
};

// Makes assistive technology use the interfaces above for the conversation list (idempotent).
void installSidebarConversationListAccessibility();
