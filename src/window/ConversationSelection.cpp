#include "window/ConversationSelection.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "platform/UserDefaults.h"
#include "quickpanel/HandoffActivities.h"
#include "window/ContentViewListRules.h"
#include "window/ConversationListModel.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarSelectionBindings.h"

ConversationSelection::ConversationSelection(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void ConversationSelection::rememberThread(const QString& threadID)
{
    const QString key = QString::fromLatin1(lastSelectedThreadKey);
    if (threadID.isEmpty())
        UserDefaults::standard().remove(key);
    else
        UserDefaults::standard().setValue(key, threadID);
}

std::optional<Conversation> ConversationSelection::initialSelection(const QList<Conversation>& conversations,
                                                                    const std::optional<QString>& requestedThreadID)
{
    std::optional<QString> requested;
    if (requestedThreadID) {
        const QString trimmed = requestedThreadID->trimmed();
        if (!trimmed.isEmpty())
            requested = trimmed;
    }
    // The stored id is taken as written.
    const QString stored = UserDefaults::standard().stringValue(QString::fromLatin1(lastSelectedThreadKey));
    return resolveInitialSelection(conversations, requested, stored);
}

QSet<QString> ConversationSelection::selectedConversationIDs() const
{
    return m_context.sidebar->selectedConversationIDs();
}

void ConversationSelection::setSelectedConversation(const std::optional<Conversation>& conversation)
{
    if (m_selected == conversation)
        return;
    m_selected = conversation;
    handleSelectedConversationChange();
    emit selectionChanged();
}

void ConversationSelection::setSelectedConversationIDs(const QSet<QString>& ids)
{
    m_context.sidebar->setSelectedConversationIDs(ids); // its observer reconciles
}

void ConversationSelection::select(const Conversation& conversation)
{
    setSelectedConversation(conversation);
    setSelectedConversationIDs({conversation.threadID});
}

void ConversationSelection::selectQuietly(const Conversation& conversation)
{
    m_selected = conversation;
    m_context.sidebar->setSelectedConversationIDs({conversation.threadID});
    emit selectionChanged();
}

void ConversationSelection::followRecords(const QList<Conversation>& conversations)
{
    if (!m_selected)
        return;
    for (const Conversation& conversation : conversations) {
        if (conversation.threadID == m_selected->threadID && conversation != *m_selected) {
            m_selected = conversation;
            emit selectionChanged();
            return;
        }
    }
}

void ConversationSelection::retitle(const QString& threadID, const QString& title)
{
    if (!m_selected || m_selected->threadID != threadID)
        return;
    m_selected->title = title;
    emit selectionChanged();
}

void ConversationSelection::handleSelectedConversationChange()
{
    const QString previous = m_context.appState ? m_context.appState->selectedThreadID : QString();
    const QString threadID = m_selected ? m_selected->threadID : QString();
    if (m_context.appState)
        m_context.appState->selectedThreadID = threadID;
    rememberThread(threadID);
    if (!m_selected)
        return;
    publishThreadHandoff(threadID, m_selected->title);
    m_context.backgroundListener->stopListening(threadID);
    const bool ready = m_context.endpoint && endpointState(m_context.endpoint).isReady();
    if (!previous.isEmpty() && previous != threadID && ready)
        m_context.backgroundListener->startListening(previous, m_context.endpoint.data());
    m_context.opened(*m_selected);
}

void ConversationSelection::reconcile(const QSet<QString>& selection)
{
    const QList<Conversation>& conversations = m_context.list->conversations();
    QSet<QString> listed;
    for (const Conversation& conversation : conversations)
        listed.insert(conversation.threadID);
    const QSet<QString> valid = selection & listed;
    if (valid != selection) {
        m_context.sidebar->setSelectedConversationIDs(valid); // runs this observer again
        return;
    }
    if (m_selected && valid.contains(m_selected->threadID))
        return;
    if (valid.isEmpty())
        return;
    m_context.sidebar->setSelectedFolderID(std::nullopt);
    for (const Conversation& conversation : conversations) {
        if (valid.contains(conversation.threadID)) {
            setSelectedConversation(conversation);
            return;
        }
    }
}

void ConversationSelection::sanitize()
{
    SidebarListState* sidebar = m_context.sidebar;
    SidebarSelectionBindings bindings;
    bindings.selectedConversationIDs = sidebar->selectedConversationIDs();
    bindings.selectedConversation = m_selected;
    bindings.selectedFolderID = sidebar->selectedFolderID();
    bindings.sidebarSelectionAnchorThreadID = m_anchorThreadID;
    bindings.sanitize(m_context.list->conversations(), m_context.list->folderLayout().folders);
    m_anchorThreadID = bindings.sidebarSelectionAnchorThreadID;
    sidebar->setSelectedFolderID(bindings.selectedFolderID);
    setSelectedConversation(bindings.selectedConversation);
    setSelectedConversationIDs(bindings.selectedConversationIDs);
}

void ConversationSelection::handleConversationClick(const Conversation& conversation, Qt::KeyboardModifiers modifiers)
{
    SidebarListState* sidebar = m_context.sidebar;
    const SidebarFolderLayout& layout = m_context.list->folderLayout();
    SidebarSelectionBindings bindings;
    bindings.selectedConversationIDs = sidebar->selectedConversationIDs();
    bindings.selectedConversation = m_selected;
    bindings.selectedFolderID = sidebar->selectedFolderID();
    bindings.sidebarSelectionAnchorThreadID = m_anchorThreadID;
    bindings.handleConversationClick(conversation, m_context.list->conversations(), layout.folders,
                                     layout.sidebarOrder, sidebar->expandedFolderIDs(), modifiers);
    m_anchorThreadID = bindings.sidebarSelectionAnchorThreadID;
    sidebar->setSelectedFolderID(bindings.selectedFolderID);
    setSelectedConversation(bindings.selectedConversation);
    setSelectedConversationIDs(bindings.selectedConversationIDs);
}

void ConversationSelection::handleTrashRowClick(const Conversation& conversation)
{
    m_context.sidebar->setSelectedFolderID(std::nullopt);
    setSelectedConversationIDs({conversation.threadID});
    setSelectedConversation(conversation);
}
