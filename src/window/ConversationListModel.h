#pragma once

#include "app/Conversation.h"
#include "window/ContentViewListRules.h"
#include "window/ConversationFolder.h"
#include "window/sidebar/SidebarListItems.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppState;

// The main window's copy of the backend's conversation store: the listed conversations (archived
// ones included), the Trash and the sidebar's folders and mixed order. The state hub's list
// mirrors the listed conversations; the sidebar shows what `showInSidebar` last handed it.
class ConversationListModel : public QObject
{
    Q_OBJECT
public:
    explicit ConversationListModel(AppState* mirror, QObject* parent = nullptr);

    const QList<Conversation>& conversations() const { return m_conversations; }
    const QList<Conversation>& trashed() const { return m_trashed; }
    const SidebarFolderLayout& folderLayout() const { return m_folderLayout; }

    // The list with its mirror and the change signal. `assignConversations` leaves the signal
    // to the caller, who sends it once its own follow-up changes are made.
    void setConversations(const QList<Conversation>& conversations);
    void assignConversations(const QList<Conversation>& conversations);
    void notifyConversationsChanged();

    void setTrashed(const QList<Conversation>& trashed) { m_trashed = trashed; }
    void setFolderLayout(const SidebarFolderLayout& layout) { m_folderLayout = layout; }
    void setFolders(const QList<ConversationFolder>& folders) { m_folderLayout.folders = folders; }
    void setSidebarOrder(const QStringList& order) { m_folderLayout.sidebarOrder = order; }
    void setFolderDisplayOrder(const QStringList& order) { m_folderLayout.folderDisplayOrder = order; }
    void setExpandedFolderIDs(const QSet<QString>& folderIDs) { m_folderLayout.expandedFolderIDs = folderIDs; }

    // The first listed conversation with this id; the Trash does not count.
    std::optional<Conversation> listedConversation(const QString& threadID) const;
    // A new conversation goes to the top of the list; an unfiled one also joins the sidebar order
    // below its leading folders. The sidebar is shown the result.
    void placeAtTop(const Conversation& conversation);
    // How many conversations have been placed at the top so far: a load notes it before it asks.
    quint64 placementCount() const { return m_placementCount; }
    // `fetched` with the conversations placed at the top after placement `mark` that it lacks (a
    // reply the backend wrote before they were made), newest first above it. Placements the
    // reply lists, or that it could have listed, are no longer kept.
    QList<Conversation> withPlacementsSince(quint64 mark, const QList<Conversation>& fetched);
    // A new folder goes to the top of the folders, the sidebar order and the folder order, and
    // counts as seen (the next load does not take it for new).
    void placeFolderAtTop(const ConversationFolder& folder);

    // Where the sidebar's content goes, and handing it the lists as they are now.
    void setSidebarSink(std::function<void(const SidebarListContent&)> sink) { m_sidebarSink = std::move(sink); }
    void showInSidebar() const;

signals:
    void conversationsChanged();

private:
    QPointer<AppState> m_mirror;
    QList<Conversation> m_conversations;
    QList<Conversation> m_trashed;
    SidebarFolderLayout m_folderLayout;
    std::function<void(const SidebarListContent&)> m_sidebarSink;
    struct Placement
    {
        quint64 number;
        Conversation conversation;
    };
    QList<Placement> m_placements;
    quint64 m_placementCount = 0;
};
