#include "window/ConversationBranchActions.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSelection.h"
#include "window/ConversationTabs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

ConversationBranchActions::ConversationBranchActions(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

ConversationBranchActions::~ConversationBranchActions()
{
    m_token.cancel();
}

// MARK: deleting a branch

void ConversationBranchActions::setBranchToClose(const std::optional<QString>& threadID)
{
    m_branchToClose = threadID;
    if (threadID)
        showDeleteConfirmation();
}

void ConversationBranchActions::showDeleteConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete Branch"), tr("Delete this branch? This cannot be undone."),
                                QMessageBox::NoButton, m_context.hooks.dialogHost);
    box->setObjectName("deleteBranchConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, m_context.hooks.dialogHost, [this, box, remove] {
        if (box->clickedButton() == remove)
            confirmDeleteBranch();
        else
            cancelDeleteBranch();
    });
    m_context.hooks.presentDialog(box);
}

void ConversationBranchActions::confirmDeleteBranch()
{
    if (!m_branchToClose)
        return;
    const QString threadID = *m_branchToClose;
    m_branchToClose.reset();
    m_context.hooks.dismissDialog(QStringLiteral("deleteBranchConfirmation"));
    m_context.hooks.launch([this, threadID](CancelToken) { return deleteBranch(threadID); });
}

void ConversationBranchActions::cancelDeleteBranch()
{
    m_branchToClose.reset();
    m_context.hooks.dismissDialog(QStringLiteral("deleteBranchConfirmation"));
}

QCoro::Task<> ConversationBranchActions::deleteBranch(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationTabs& tabs = *m_context.tabs;
    ConversationSelection& selection = *m_context.selection;
    const CancelToken token = m_token;
    try {
        const QString root = tabs.rootThreadID();
        QString label = threadID;
        if (const auto entry = tabs.branchMetadata().constFind(threadID); entry != tabs.branchMetadata().cend())
            label = entry->title;
        else if (const std::optional<Conversation> found = tabs.findConversation(threadID))
            label = found->title;

        QCoro::Task<BackendReply> sending = ConversationService::deleteBranchThread(token, *backend, threadID);
        const BackendReply reply = co_await token.task(std::move(sending));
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

        tabs.dropBranch(threadID);
        if (!root.isEmpty() && !threadID.isEmpty() && root != threadID) {
            m_recentlyClosed.append({root, threadID, label});
            while (m_recentlyClosed.size() > maxRecentlyClosedBranches)
                m_recentlyClosed.removeFirst();
            m_context.recentlyClosedChanged();
        }
        tabs.clampSelection();
        if (tabs.threadIDs().isEmpty() && selection.selectedConversation()) {
            QCoro::Task<> branching = tabs.loadBranches(token, selection.selectedConversation()->threadID);
            co_await std::move(branching);
        }
        if (!tabs.threadIDs().isEmpty()) {
            if (const std::optional<Conversation> found = tabs.findConversation(tabs.rootThreadID()))
                selection.select(*found);
        }
        if (tabs.selectedIndex() >= 0 && tabs.selectedIndex() < tabs.threadIDs().size()) {
            const QString current = tabs.currentThreadID();
            tabs.followCurrentTab();
            QCoro::Task<> announcing = tabs.announceCurrentThread(token, current);
            co_await token.task(std::move(announcing));
        }
    } catch (const TaskCancelled&) {
    }
}

// MARK: creating a branch

void ConversationBranchActions::createBranchOfRootTab(int messageIndex)
{
    const QStringList& tabs = m_context.tabs->threadIDs();
    createBranch(tabs.isEmpty() ? m_context.tabs->currentThreadID() : tabs.first(), messageIndex);
}

void ConversationBranchActions::createBranch(const QString& parentThreadID, int messageIndex)
{
    if (parentThreadID.isEmpty())
        return;
    m_context.hooks.launch([this, parentThreadID, messageIndex](CancelToken) {
        return runBranchCreation(parentThreadID, messageIndex);
    });
}

QCoro::Task<> ConversationBranchActions::runBranchCreation(QString parentThreadID, int messageIndex)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationTabs& tabs = *m_context.tabs;
    ConversationSelection& selection = *m_context.selection;
    const CancelToken token = m_token;
    try {
        const QString rootBefore = tabs.rootThreadID();
        QCoro::Task<ConversationServiceResult<Conversation>> creating =
            m_service.createBranch(token, *backend, parentThreadID, messageIndex);
        const ConversationServiceResult<Conversation> created = co_await token.task(std::move(creating));
        if (!created.ok()) {
            QString message = created.error.message;
            qCCritical(lcContentView).noquote() << "Failed to create branch:" << Log::privateValue(message);
            if (message.isEmpty())
                message = tr("Failed to create branch.");
            m_context.reportCreationError(message);
            co_return;
        }
        // The user opened another conversation meanwhile: its tabs are not this branch's.
        if (tabs.rootThreadID() != rootBefore) {
            qCInfo(lcContentView).noquote() << "Branch created after the conversation changed; not opened as a tab";
            co_return;
        }
        const Conversation branch = *created.value;
        tabs.addBranch(branch);
        // A branch of a branch belongs to the open conversation: its root stays selected, so the
        // next list load keeps these tabs.
        const QString listedParent = tabs.threadIDs().contains(parentThreadID) ? tabs.rootThreadID() : parentThreadID;
        const std::optional<Conversation> parent = m_context.list->listedConversation(listedParent);
        selection.setSelectedConversation(parent);
        if (parent)
            selection.setSelectedConversationIDs({parent->threadID});
        else
            selection.setSelectedConversationIDs({});
        tabs.followAndNotify();
        QCoro::Task<> announcing = tabs.announceCurrentThread(token, branch.threadID);
        co_await token.task(std::move(announcing));
    } catch (const TaskCancelled&) {
    }
}

// MARK: recently closed branches

void ConversationBranchActions::pushRecentlyClosedBranch(const RecentlyClosedBranch& branch)
{
    m_recentlyClosed.append(branch);
    m_context.recentlyClosedChanged();
}

void ConversationBranchActions::reopenClosedTab()
{
    if (m_recentlyClosed.isEmpty())
        return;
    const RecentlyClosedBranch entry = m_recentlyClosed.takeLast();
    if (!baseURLOf(m_context.endpoint.data()))
        return;
    m_context.hooks.launch([this, entry](CancelToken token) {
        return reopenClosedBranch(token, entry.rootID, entry.branchID, entry.title);
    });
    m_context.recentlyClosedChanged();
}

QCoro::Task<> ConversationBranchActions::reopenClosedBranch(CancelToken token, QString rootID, QString branchID,
                                                            QString title)
{
    ConversationTabs& tabs = *m_context.tabs;
    if (const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data())) {
        QCoro::Task<BackendReply> sending = ConversationService::restoreClosedBranch(token, *connection, branchID);
        co_await token.task(std::move(sending)); // success shows in the branch list below
    }
    QCoro::Task<> branching = tabs.loadBranches(token, rootID);
    co_await std::move(branching);
    const qsizetype index = tabs.threadIDs().indexOf(branchID);
    if (index < 0) {
        // A branch often bears its conversation's title: the message says it was the branch that went.
        m_context.alert(tr("Couldn’t reopen tab"),
                        tr("The branch \"%1\" has been permanently deleted or is not available anymore.").arg(title));
        co_return;
    }
    tabs.selectTab(int(index));
}
