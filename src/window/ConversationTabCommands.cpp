#include "window/ConversationTabCommands.h"

#include "app/Conversation.h"
#include "window/ContentViewTabRules.h"
#include "window/ConversationBranchActions.h"
#include "window/ConversationNameSheets.h"
#include "window/ConversationTabs.h"

#include <QStringList>

ConversationTabCommands::ConversationTabCommands(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void ConversationTabCommands::selectNextTab()
{
    if (m_context.onboardingShown())
        return;
    ConversationTabs& tabs = *m_context.tabs;
    if (const std::optional<int> next = cycledTabIndex(tabs.selectedIndex(), int(tabs.threadIDs().size()), 1))
        tabs.selectTab(*next);
}

void ConversationTabCommands::selectPreviousTab()
{
    if (m_context.onboardingShown())
        return;
    ConversationTabs& tabs = *m_context.tabs;
    if (const std::optional<int> previous = cycledTabIndex(tabs.selectedIndex(), int(tabs.threadIDs().size()), -1))
        tabs.selectTab(*previous);
}

void ConversationTabCommands::selectTabByIndex(int index)
{
    if (m_context.onboardingShown() || m_context.approvalPending())
        return;
    if (index < 0 || index >= m_context.tabs->threadIDs().size())
        return;
    m_context.tabs->selectTab(index);
}

void ConversationTabCommands::reopenClosedTab()
{
    if (m_context.onboardingShown())
        return;
    m_context.branches->reopenClosedTab();
}

void ConversationTabCommands::beginTabRename(const QString& threadID)
{
    // Only branch tabs are renamed here; the root tab is the conversation's row.
    if (threadID.isEmpty() || !m_context.tabs->branchMetadata().contains(threadID))
        return;
    const std::optional<Conversation> found = m_context.tabs->findConversation(threadID);
    if (found)
        m_context.nameSheets->beginRename(threadID, found->title);
}

void ConversationTabCommands::renameCurrentTab()
{
    const QString threadID = m_context.tabs->currentThreadID();
    if (threadID.isEmpty())
        return;
    const std::optional<Conversation> conversation = m_context.tabs->findConversation(threadID);
    m_context.nameSheets->beginRename(threadID, conversation ? conversation->title : QString());
}

void ConversationTabCommands::closeCurrentTab()
{
    const ConversationTabs& tabs = *m_context.tabs;
    if (tabs.selectedIndex() >= 1 && tabs.selectedIndex() < tabs.threadIDs().size())
        m_context.branches->setBranchToClose(tabs.threadIDs().at(tabs.selectedIndex()));
}

void ConversationTabCommands::duplicateCurrentTab()
{
    if (m_context.onboardingShown() || m_context.approvalPending())
        return;
    const QStringList& open = m_context.tabs->threadIDs();
    if (open.isEmpty() || open.first().isEmpty())
        return;
    // The chat shows the selected tab: it is the thread copied, up to its newest reply as the
    // backend numbers the messages (tool calls and blank rows carry no number).
    const QString current = m_context.tabs->currentThreadID();
    const std::optional<int> lastAgentTurn = m_context.lastAgentReplyIndex();
    if (!lastAgentTurn)
        return;
    m_context.branches->createBranch(current.isEmpty() ? open.first() : current, *lastAgentTurn);
}
