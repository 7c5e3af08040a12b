#include "window/sidebar/SidebarSelectionBindings.h"

#include "window/sidebar/SidebarDisplayRows.h"

#include <QGuiApplication>

#include <algorithm>

QStringList sidebarThreadIDsInDisplayOrder(const QList<Conversation>& conversations,
                                           const QList<ConversationFolder>& folders,
                                           const QStringList& sidebarOrder,
                                           const QSet<QString>& expandedFolderIDs)
{
    QStringList ids;
    const QList<SidebarDisplayRow> rows = buildSidebarDisplayRows(conversations, folders, sidebarOrder, expandedFolderIDs);
    ids.reserve(rows.size());
    for (const SidebarDisplayRow& row : rows) {
        if (row.kind != SidebarDisplayRow::Kind::folder)
            ids.append(row.conversation.threadID);
    }
    for (const Conversation& conversation : conversations) {
        if (isSidebarFlagSet(conversation.archived))
            ids.append(conversation.threadID);
    }
    return ids;
}

void SidebarSelectionBindings::handleConversationClick(const Conversation& clicked,
                                                       const QList<Conversation>& conversations,
                                                       const QList<ConversationFolder>& folders,
                                                       const QStringList& sidebarOrder,
                                                       const QSet<QString>& expandedFolderIDs,
                                                       Qt::KeyboardModifiers modifiers)
{
    selectedFolderID.reset();
    const QString& clickedID = clicked.threadID;

    if (modifiers.testFlag(Qt::ShiftModifier)) {
        QString anchor = clickedID;
        if (sidebarSelectionAnchorThreadID)
            anchor = *sidebarSelectionAnchorThreadID;
        else if (selectedConversation)
            anchor = selectedConversation->threadID;
        const QStringList order = sidebarThreadIDsInDisplayOrder(conversations, folders, sidebarOrder, expandedFolderIDs);
        const qsizetype anchorIndex = order.indexOf(anchor);
        const qsizetype clickedIndex = order.indexOf(clickedID);
        if (anchorIndex >= 0 && clickedIndex >= 0) {
            const qsizetype first = std::min(anchorIndex, clickedIndex);
            const qsizetype last = std::max(anchorIndex, clickedIndex);
            selectedConversationIDs = QSet<QString>(order.cbegin() + first, order.cbegin() + last + 1);
        } else {
            selectedConversationIDs = {clickedID};
        }
        selectedConversation = clicked;
    } else if (modifiers.testFlag(Qt::ControlModifier)) {
        if (selectedConversationIDs.contains(clickedID)) {
            selectedConversationIDs.remove(clickedID);
            if (selectedConversationIDs.isEmpty()) {
                selectedConversation.reset();
            } else if (selectedConversation && selectedConversation->threadID == clickedID) {
                selectedConversation.reset();
                for (const Conversation& conversation : conversations) {
                    if (selectedConversationIDs.contains(conversation.threadID)) {
                        selectedConversation = conversation;
                        break;
                    }
                }
            }
        } else {
            selectedConversationIDs.insert(clickedID);
            selectedConversation = clicked;
        }
    } else {
        sidebarSelectionAnchorThreadID = clickedID;
        selectedConversationIDs = {clickedID};
        selectedConversation = clicked;
    }
    sanitize(conversations, folders);
}

void SidebarSelectionBindings::handleConversationClick(const Conversation& clicked,
                                                       const QList<Conversation>& conversations,
                                                       const QList<ConversationFolder>& folders,
                                                       const QStringList& sidebarOrder,
                                                       const QSet<QString>& expandedFolderIDs)
{
    handleConversationClick(clicked, conversations, folders, sidebarOrder, expandedFolderIDs,
                            QGuiApplication::keyboardModifiers());
}

void SidebarSelectionBindings::sanitize(const QList<Conversation>& conversations,
                                        const QList<ConversationFolder>& folders)
{
    QSet<QString> validIDs;
    validIDs.reserve(conversations.size());
    for (const Conversation& conversation : conversations)
        validIDs.insert(conversation.threadID);

    if (sidebarSelectionAnchorThreadID && !validIDs.contains(*sidebarSelectionAnchorThreadID))
        sidebarSelectionAnchorThreadID.reset();
    selectedConversationIDs.intersect(validIDs);

    if (selectedFolderID) {
        const QString& folderID = *selectedFolderID;
        const bool listed = std::any_of(folders.cbegin(), folders.cend(),
                                        [&folderID](const ConversationFolder& folder) { return folder.id == folderID; });
        if (!listed)
            selectedFolderID.reset();
    }
    const bool folderRemains = selectedFolderID.has_value();

    if (selectedConversation && !validIDs.contains(selectedConversation->threadID))
        selectedConversation.reset();

    if (!selectedConversationIDs.isEmpty()) {
        if (selectedConversation && selectedConversationIDs.contains(selectedConversation->threadID))
            return;
        selectedConversation.reset();
        for (const Conversation& conversation : conversations) {
            if (selectedConversationIDs.contains(conversation.threadID)) {
                selectedConversation = conversation;
                return;
            }
        }
        return;
    }

    if (selectedConversation) {
        selectedConversationIDs = {selectedConversation->threadID};
        return;
    }
    if (folderRemains || conversations.isEmpty())
        return;
    for (const Conversation& conversation : conversations) {
        if (!isSidebarFlagSet(conversation.archived)) {
            selectedConversation = conversation;
            selectedConversationIDs = {conversation.threadID};
            return;
        }
    }
}
