// The context menus of the conversation list's rows.
#include "window/sidebar/SidebarConversationListView.h"

#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarDisplayRows.h"
#include "window/sidebar/SidebarListItems.h"
#include "window/sidebar/SidebarListState.h"
#include "platform/AccessibleAnnouncement.h"

#include <QMenu>
#include <QPointer>

QSet<QString> SidebarConversationListView::trashTargetIDs(const QString& threadID, const QSet<QString>& selectedConversationIDs)
{
    if (selectedConversationIDs.contains(threadID) && selectedConversationIDs.size() > 1)
        return selectedConversationIDs;
    return {threadID};
}

QString SidebarConversationListView::moveToTrashLabel(const QString& threadID, const QSet<QString>& selectedConversationIDs)
{
    const qsizetype count = trashTargetIDs(threadID, selectedConversationIDs).size();
    if (count < 2)
        return QStringLiteral("Move to Trash");
    return QStringLiteral("Move ") + QString::number(count) + QStringLiteral(" Conversations to Trash");
}

QMenu* SidebarConversationListView::conversationContextMenu(const Conversation& conversation, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QString threadID = conversation.threadID;
    // The actions are copied, so an open menu keeps working while the owner replaces them.
    const SidebarListActions actions = m_actions;
    QPointer<SidebarConversationListView> view(this);
    menu->addAction(QStringLiteral("Rename"), menu, [view, conversation] {
        if (view)
            view->startInlineRename(conversation);
    });
    menu->addAction(isSidebarFlagSet(conversation.pinned) ? QStringLiteral("Unpin") : QStringLiteral("Pin"), menu,
                    [actions, conversation] {
                        if (actions.onPinToggle)
                            actions.onPinToggle(conversation);
                    });
    menu->addAction(isSidebarFlagSet(conversation.archived) ? QStringLiteral("Unarchive") : QStringLiteral("Archive"), menu,
                    [actions, conversation] {
                        if (actions.onArchiveToggle)
                            actions.onArchiveToggle(conversation);
                    });
    QMenu* moveMenu = menu->addMenu(QStringLiteral("Move to Folder"));
    moveMenu->addAction(QStringLiteral("Unfiled"), moveMenu, [actions, threadID] {
        if (actions.onMoveToFolder)
            actions.onMoveToFolder(threadID, QString());
    });
    for (const ConversationFolder& folder : m_list->content().folders) {
        const QString folderID = folder.id;
        QAction* entry = moveMenu->addAction(QString(), moveMenu, [actions, threadID, folderID] {
            if (actions.onMoveToFolder)
                actions.onMoveToFolder(threadID, folderID);
        });
        // Folder names are the user's text: "&" must not turn into a mnemonic.
        entry->setText(QString(folder.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Share..."), menu, [actions, threadID] {
        if (actions.onShare)
            actions.onShare(threadID);
    });
    menu->addAction(QStringLiteral("Export as Markdown..."), menu, [actions, threadID] {
        if (actions.onExportMarkdown)
            actions.onExportMarkdown(threadID);
    });
    menu->addSeparator();
    const QSet<QString> selected = m_state->selectedConversationIDs();
    const QSet<QString> targets = trashTargetIDs(threadID, selected);
    menu->addAction(moveToTrashLabel(threadID, selected), menu, [actions, targets, list = QPointer(m_list)] {
        if (actions.onMoveToTrash)
            actions.onMoveToTrash(targets);
        if (list)
            list->takeKeysBackAfterQuestion();
    });
    return menu;
}

QMenu* SidebarConversationListView::folderContextMenu(const ConversationFolder& folder, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const SidebarListActions actions = m_actions;
    menu->addAction(QStringLiteral("Rename Folder"), menu, [actions, folder] {
        if (actions.onRenameFolder)
            actions.onRenameFolder(folder);
    });
    menu->addAction(QStringLiteral("Delete Folder"), menu, [actions, folder] {
        if (actions.onDeleteFolder)
            actions.onDeleteFolder(folder);
    });
    return menu;
}

QString SidebarConversationListView::restoredText(const QString& title)
{
    return QStringLiteral("%1 restored from Trash").arg(title);
}

AccessibleAnnouncement* SidebarConversationListView::restoredHeard()
{
    if (!m_restoredHeard)
        m_restoredHeard = new AccessibleAnnouncement(m_list);
    return m_restoredHeard;
}

QMenu* SidebarConversationListView::trashContextMenu(const Conversation& conversation, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const SidebarListActions actions = m_actions;
    const QString threadID = conversation.threadID;
    menu->addAction(QStringLiteral("Restore"), menu,
                    [actions, threadID, title = conversation.title, view = QPointer(this), list = QPointer(m_list)] {
        if (list)
            list->takeKeysBackAfterRemoval();
        if (actions.onRestoreFromTrash)
            actions.onRestoreFromTrash(threadID);
        // The row the keys land on says nothing of where the conversation came from.
        if (view)
            view->restoredHeard()->announce(restoredText(title));
    });
    menu->addAction(QStringLiteral("Erase Permanently"), menu, [actions, threadID, list = QPointer(m_list)] {
        if (list)
            list->takeKeysBackAfterRemoval();
        if (actions.onEraseFromTrash)
            actions.onEraseFromTrash(threadID);
    });
    return menu;
}

QMenu* SidebarConversationListView::contextMenuForItem(int itemIndex, QWidget* parent)
{
    const SidebarListModel& model = m_list->model();
    if (itemIndex < 0 || itemIndex >= model.items.size())
        return nullptr;
    const SidebarListItem& item = model.items.at(itemIndex);
    switch (item.kind) {
    case SidebarListItem::Kind::displayRow: {
        const SidebarDisplayRow& row = model.rows.at(item.index);
        if (row.kind == SidebarDisplayRow::Kind::folder)
            return folderContextMenu(row.folder, parent);
        return conversationContextMenu(row.conversation, parent);
    }
    case SidebarListItem::Kind::archivedConversation:
        return conversationContextMenu(model.archived.at(item.index), parent);
    case SidebarListItem::Kind::trashConversation:
        return trashContextMenu(model.trashed.at(item.index), parent);
    case SidebarListItem::Kind::archivedHeader:
    case SidebarListItem::Kind::trashHeader:
    case SidebarListItem::Kind::trashNote:
        return nullptr;
    }
    return nullptr;
}

void SidebarConversationListView::moveItemToTrash(int itemIndex)
{
    const SidebarListModel& model = m_list->model();
    if (itemIndex < 0 || itemIndex >= model.items.size() || !m_actions.onMoveToTrash)
        return;
    const SidebarListItem& item = model.items.at(itemIndex);
    // Trashed rows and folders have no Move to Trash in their menus.
    if (item.kind != SidebarListItem::Kind::displayRow && item.kind != SidebarListItem::Kind::archivedConversation)
        return;
    const Conversation* conversation = model.conversation(item);
    if (!conversation)
        return;
    m_actions.onMoveToTrash(trashTargetIDs(conversation->threadID, m_state->selectedConversationIDs()));
}
