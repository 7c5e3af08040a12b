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

std::optional<Conversation> ContentView::findConversation(const QString& threadID) const
{
    for (const Conversation& conversation : m_conversations) {
        if (conversation.threadID == threadID)
            return conversation;
    }
    for (const Conversation& conversation : m_trashedConversations) {
        if (conversation.threadID == threadID)
            return conversation;
    }
    // A branch tab is known only by its metadata.
    const auto entry = m_branchMetadata.constFind(threadID);
    if (entry == m_branchMetadata.cend())
        return std::nullopt;
    Conversation branch;
    branch.threadID = threadID;
    branch.title = entry->title;
    branch.createdAt = entry->createdAt;
    return branch;
}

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
        const QString root = m_openTabThreadIDs.value(0);
        QString label = threadID;
        if (const auto entry = m_branchMetadata.constFind(threadID); entry != m_branchMetadata.cend())
            label = entry->title;
        else if (const std::optional<Conversation> found = findConversation(threadID))
            label = found->title;

        const QUrl url = appendingPathSegment(appendingPathSegments(backend->baseURL, QStringLiteral("conversations")),
                                              pathIDOrInvalid(threadID));
        const BackendRequest request = makeBackendRequest(*backend, url, "DELETE");
        QCoro::Task<BackendReply> sending = sendBackendRequest(m_viewToken, sharedLoopbackSession(), request);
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

        m_branchMetadata.remove(threadID);
        m_openTabThreadIDs.removeAll(threadID);
        if (!root.isEmpty() && !threadID.isEmpty() && root != threadID) {
            m_recentlyClosedBranches.append({root, threadID, label});
            while (m_recentlyClosedBranches.size() > maxRecentlyClosedBranches)
                m_recentlyClosedBranches.removeFirst();
            refreshMenuCommandState();
        }
        if (m_selectedTabIndex >= m_openTabThreadIDs.size())
            m_selectedTabIndex = m_openTabThreadIDs.isEmpty() ? 0 : int(m_openTabThreadIDs.size()) - 1;
        emit tabsChanged();
        if (m_openTabThreadIDs.isEmpty() && m_selectedConversation) {
            const quint64 run = startBranchLoad(m_selectedConversation->threadID);
            co_await m_loadTabsTask->waitFor(m_viewToken, run);
        }
        if (!m_openTabThreadIDs.isEmpty()) {
            const QString first = m_openTabThreadIDs.first();
            if (const std::optional<Conversation> found = findConversation(first)) {
                setSelectedConversation(found);
                setSelectedConversationIDs({first});
            }
        }
        if (m_selectedTabIndex >= 0 && m_selectedTabIndex < m_openTabThreadIDs.size()) {
            const QString current = m_openTabThreadIDs.at(m_selectedTabIndex);
            followCurrentTab();
            QCoro::Task<> announcing = announceCurrentThread(m_viewToken, current);
            co_await m_viewToken.task(std::move(announcing));
        }
    } catch (const TaskCancelled&) {
    }
}

// MARK: creating a branch

void ContentView::createBranch(int messageIndex)
{
    createBranch(m_openTabThreadIDs.isEmpty() ? currentTabThreadID() : m_openTabThreadIDs.first(), messageIndex);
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
        const QString rootBefore = m_openTabThreadIDs.value(0);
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
        if (m_openTabThreadIDs.value(0) != rootBefore) {
            qCInfo(lcContentView).noquote() << "Branch created after the conversation changed; not opened as a tab";
            co_return;
        }
        const Conversation branch = *created.value;
        m_branchMetadata.insert(branch.threadID, BranchMetadataEntry{branch.title, branch.createdAt});
        m_openTabThreadIDs.append(branch.threadID);
        m_selectedTabIndex = int(m_openTabThreadIDs.size()) - 1;
        // A branch of a branch belongs to the open conversation: its root stays selected, so the
        // next list load keeps these tabs.
        const QString listedParent = m_openTabThreadIDs.contains(parentThreadID) ? m_openTabThreadIDs.first() : parentThreadID;
        std::optional<Conversation> parent;
        for (const Conversation& conversation : std::as_const(m_conversations)) {
            if (conversation.threadID == listedParent) {
                parent = conversation;
                break;
            }
        }
        setSelectedConversation(parent);
        if (parent)
            setSelectedConversationIDs({parent->threadID});
        else
            setSelectedConversationIDs({});
        followCurrentTab();
        emit tabsChanged();
        QCoro::Task<> announcing = announceCurrentThread(m_viewToken, branch.threadID);
        co_await m_viewToken.task(std::move(announcing));
    } catch (const TaskCancelled&) {
    }
}

void ContentView::restartConversationListLoad()
{
    m_loadConversationsTask->start([this](CancelToken load) { return loadConversations(load); });
}

// MARK: search results

void ContentView::openSearchResult(const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID)
{
    const QString root = parentThreadID.value_or(threadID);
    std::optional<Conversation> conversation;
    for (const Conversation& candidate : std::as_const(m_conversations)) {
        if (candidate.threadID == root) {
            conversation = candidate;
            break;
        }
    }
    if (!conversation)
        return;
    setSelectedConversation(conversation);
    setSelectedConversationIDs({root});
    launchThreadTask([this, root, threadID, messageIndex](CancelToken token) -> QCoro::Task<> {
        const quint64 run = startBranchLoad(root);
        co_await m_loadTabsTask->waitFor(token, run);
        if (threadID != root) {
            const int index = int(m_openTabThreadIDs.indexOf(threadID));
            if (index >= 0) {
                selectTab(index);
                const QString announced = threadID;
                m_switchThreadTask.start(
                    [this, announced](CancelToken announce) { return announceCurrentThread(announce, announced); });
            }
        }
        m_scrollToMessageIndex = messageIndex;
        m_chatView->setScrollToMessageIndex(messageIndex);
    });
}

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
    if (m_openTabThreadIDs.isEmpty() || m_openTabThreadIDs.first().isEmpty())
        return;
    // The chat shows the selected tab: it is the thread copied, up to its newest reply as the
    // backend numbers the messages (tool calls and blank rows carry no number).
    const QString current = currentTabThreadID();
    const std::optional<int> lastAgentTurn = m_chatViewModel->lastAgentReplyMessageIndex();
    if (!lastAgentTurn)
        return;
    createBranch(current.isEmpty() ? m_openTabThreadIDs.first() : current, *lastAgentTurn);
}
