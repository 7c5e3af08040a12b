// Branching the open conversation from the window's commands, and the search sheet whose hits
// open a conversation's tab.
#include "window/ContentView.h"

#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "window/search/SearchAllView.h"

#include <QDialog>
#include <QPointer>

void ContentView::duplicateCurrentTab()
{
    if (m_showOnboarding || m_shellPoller->hasPendingPrompt())
        return;
    if (m_tabs->threadIDs().isEmpty() || m_tabs->threadIDs().first().isEmpty())
        return;
    // The chat shows the selected tab: it is the thread copied, up to its newest reply as the
    // backend numbers the messages (tool calls and blank rows carry no number).
    const QString current = currentTabThreadID();
    const std::optional<int> lastAgentTurn = m_chatViewModel->lastAgentReplyMessageIndex();
    if (!lastAgentTurn)
        return;
    m_branches->createBranch(current.isEmpty() ? m_tabs->threadIDs().first() : current, *lastAgentTurn);
}

void ContentView::presentSearchAll()
{
    const QPointer<ContentView> self(this);
    QDialog* sheet = SearchAllView::present(
        window(), m_endpoint.data(),
        [self](const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID) {
            if (self)
                self->m_navigator->openSearchResult(threadID, messageIndex, parentThreadID);
        });
    if (sheet)
        emit dialogPresented(sheet);
}
