#include "window/ContentView.h"

#include "app/BackendEndpoint.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/TrackedTaskSlot.h"
#include "window/search/SearchAllView.h"
#include "window/sidebar/SidebarListState.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

// MARK: deleting a branch

void ContentView::setBranchToClose(const std::optional<QString>& threadID)
{
    m_branchToClose = threadID;
    if (threadID)
        showDeleteBranchConfirmation();
}

void ContentView::showDeleteBranchConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete Branch"), tr("Delete this branch? This cannot be undone."),
                                QMessageBox::NoButton, this);
    box->setObjectName("deleteBranchConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            confirmDeleteBranch();
        else
            cancelDeleteBranch();
    });
    presentDialog(box);
}

void ContentView::confirmDeleteBranch()
{
    if (!m_branchToClose)
        return;
    const QString threadID = *m_branchToClose;
    m_branchToClose.reset();
    dismissPresentedDialog(QStringLiteral("deleteBranchConfirmation"));
    launchThreadTask([this, threadID](CancelToken) { return deleteBranch(threadID); });
}

void ContentView::cancelDeleteBranch()
{
    m_branchToClose.reset();
    dismissPresentedDialog(QStringLiteral("deleteBranchConfirmation"));
}

QCoro::Task<> ContentView::deleteBranch(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        const QString root = m_tabs->rootThreadID();
        QString label = threadID;
        if (const auto entry = branchMetadata().constFind(threadID); entry != branchMetadata().cend())
            label = entry->title;
        else if (const std::optional<Conversation> found = findConversation(threadID))
            label = found->title;

        QCoro::Task<BackendReply> sending = ConversationService::deleteBranchThread(m_viewToken, *backend, threadID);
        const BackendReply reply = co_await m_viewToken.task(std::move(sending));
        if (!reply.status) {
            qCCritical(lcContentView).noquote()
                << "deleteBranch failed:" << Log::privateValue(reply.error.value_or(QStringLiteral("no reply")));
            co_return;
        }
        if (!reply.isSuccess()) {
            qCCritical(lcContentView).noquote()
                << QStringLiteral("deleteBranch HTTP %1 for").arg(*reply.status) << Log::privateValue(threadID);
            co_return;
        }

        m_tabs->dropBranch(threadID);
        if (!root.isEmpty() && !threadID.isEmpty() && root != threadID) {
            m_recentlyClosedBranches.append({root, threadID, label});
            while (m_recentlyClosedBranches.size() > maxRecentlyClosedBranches)
                m_recentlyClosedBranches.removeFirst();
            refreshMenuCommandState();
        }
        m_tabs->clampSelection();
        if (openTabThreadIDs().isEmpty() && selectedConversation()) {
            QCoro::Task<> branching = m_tabs->loadBranches(m_viewToken, selectedConversation()->threadID);
            co_await std::move(branching);
        }
        if (!openTabThreadIDs().isEmpty()) {
            if (const std::optional<Conversation> found = findConversation(m_tabs->rootThreadID()))
                m_selection->select(*found);
        }
        if (selectedTabIndex() >= 0 && selectedTabIndex() < openTabThreadIDs().size()) {
            const QString current = currentTabThreadID();
            followCurrentTab();
            QCoro::Task<> announcing = m_tabs->announceCurrentThread(m_viewToken, current);
            co_await m_viewToken.task(std::move(announcing));
        }
    } catch (const TaskCancelled&) {
    }
}

// MARK: creating a branch

void ContentView::createBranch(int messageIndex)
{
    createBranch(openTabThreadIDs().isEmpty() ? currentTabThreadID() : openTabThreadIDs().first(), messageIndex);
}

void ContentView::createBranch(const QString& parentThreadID, int messageIndex)
{
    if (parentThreadID.isEmpty())
        return;
    launchThreadTask([this, parentThreadID, messageIndex](CancelToken) {
        return runBranchCreation(parentThreadID, messageIndex);
    });
}

QCoro::Task<> ContentView::runBranchCreation(QString parentThreadID, int messageIndex)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        const QString rootBefore = m_tabs->rootThreadID();
        QCoro::Task<ConversationServiceResult<Conversation>> creating =
            m_conversationService.createBranch(m_viewToken, *backend, parentThreadID, messageIndex);
        const ConversationServiceResult<Conversation> created = co_await m_viewToken.task(std::move(creating));
        if (!created.ok()) {
            const QString message = created.error.message;
            qCCritical(lcContentView).noquote() << "Failed to create branch:" << Log::privateValue(message);
            if (message.isEmpty())
                m_branchCreationError = tr("Failed to create branch.");
            else
                m_branchCreationError = message;
            reportErrorFields();
            co_return;
        }
        // The user opened another conversation meanwhile: its tabs are not this branch's.
        if (m_tabs->rootThreadID() != rootBefore) {
            qCInfo(lcContentView).noquote() << "Branch created after the conversation changed; not opened as a tab";
            co_return;
        }
        const Conversation branch = *created.value;
        m_tabs->addBranch(branch);
        // A branch of a branch belongs to the open conversation: its root stays selected, so the
        // next list load keeps these tabs.
        const QString listedParent = openTabThreadIDs().contains(parentThreadID) ? m_tabs->rootThreadID() : parentThreadID;
        const std::optional<Conversation> parent = m_list->listedConversation(listedParent);
        setSelectedConversation(parent);
        if (parent)
            setSelectedConversationIDs({parent->threadID});
        else
            setSelectedConversationIDs({});
        m_tabs->followAndNotify();
        QCoro::Task<> announcing = m_tabs->announceCurrentThread(m_viewToken, branch.threadID);
        co_await m_viewToken.task(std::move(announcing));
    } catch (const TaskCancelled&) {
    }
}

// MARK: search results

void ContentView::presentSearchAll()
{
    const QPointer<ContentView> self(this);
    QDialog* sheet = SearchAllView::present(
        window(), m_endpoint.data(),
        [self](const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID) {
            if (self)
                self->openSearchResult(threadID, messageIndex, parentThreadID);
        });
    if (sheet)
        emit dialogPresented(sheet);
}

void ContentView::duplicateCurrentTab()
{
    if (m_showOnboarding || m_shellPoller->hasPendingPrompt())
        return;
    if (openTabThreadIDs().isEmpty() || openTabThreadIDs().first().isEmpty())
        return;
    // The chat shows the selected tab: it is the thread copied, up to its newest reply as the
    // backend numbers the messages (tool calls and blank rows carry no number).
    const QString current = currentTabThreadID();
    const std::optional<int> lastAgentTurn = m_chatViewModel->lastAgentReplyMessageIndex();
    if (!lastAgentTurn)
        return;
    createBranch(current.isEmpty() ? openTabThreadIDs().first() : current, *lastAgentTurn);
}
