#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

// The thread ids in the order the conversation list shows them: top-level and open-folder rows
// of the main block, then the archived conversations in list order. Conversations of closed
// folders are not part of it, so a range never runs through them.
QStringList sidebarThreadIDsInDisplayOrder(const QList<Conversation>& conversations,
                                           const QList<ConversationFolder>& folders,
                                           const QStringList& sidebarOrder,
                                           const QSet<QString>& expandedFolderIDs);

// A copy of the main window's four selection fields: the owner copies them in, runs a click or
// the sanitiser, and writes all four back.
struct SidebarSelectionBindings
{
    QSet<QString> selectedConversationIDs;
    std::optional<Conversation> selectedConversation; // the primary one, also in the id set
    std::optional<QString> selectedFolderID;
    std::optional<QString> sidebarSelectionAnchorThreadID; // where Shift-click ranges start

    // A click on a conversation row: Shift selects the range from the anchor, Ctrl adds or
    // removes one conversation (Shift wins when both are held), a plain click selects it alone.
    // `modifiers` are those of the click; by default the application's current ones.
    void handleConversationClick(const Conversation& clicked, const QList<Conversation>& conversations,
                                 const QList<ConversationFolder>& folders, const QStringList& sidebarOrder,
                                 const QSet<QString>& expandedFolderIDs, Qt::KeyboardModifiers modifiers);
    void handleConversationClick(const Conversation& clicked, const QList<Conversation>& conversations,
                                 const QList<ConversationFolder>& folders, const QStringList& sidebarOrder,
                                 const QSet<QString>& expandedFolderIDs);

    // Keeps the selection to current conversations and folders and picks the first
    // not-archived conversation when nothing at all is selected. Never sets the anchor.
    void sanitize(const QList<Conversation>& conversations, const QList<ConversationFolder>& folders);

    bool operator==(const SidebarSelectionBindings&) const = default;
};
