#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/TrustSeverity.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationRequestQueue.h"
#include "window/TrackedTaskSlot.h"
#include "window/TrashListSteps.h"
#include "window/sidebar/SidebarListState.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {

// A place in one conversation's request line, given up when it goes out of scope.
class ConversationRequestTurn
{
public:
    ConversationRequestTurn(QPointer<ConversationRequestQueue> queue, QString threadID)
        : m_queue(std::move(queue))
        , m_threadID(std::move(threadID))
        , m_ticket(m_queue ? m_queue->enqueue(m_threadID) : 0)
    {
    }
    ConversationRequestTurn(const ConversationRequestTurn&) = delete;
    ConversationRequestTurn& operator=(const ConversationRequestTurn&) = delete;
    ~ConversationRequestTurn()
    {
        if (m_queue)
            m_queue->finish(m_threadID, m_ticket);
    }

    QCoro::Task<> wait(CancelToken token) const
    {
        if (!m_queue)
            return contentViewNoWait();
        return m_queue->waitForTurn(token, m_threadID, m_ticket);
    }

private:
    static QCoro::Task<> contentViewNoWait() { co_return; }

    QPointer<ConversationRequestQueue> m_queue;
    QString m_threadID;
    quint64 m_ticket;
};

// One move to the Trash, in the conversation's line; a refused one adds its id to `failed`.
QCoro::Task<> contentViewTrashOne(CancelToken token, ConversationService service, BackendConnection connection,
                                  QString threadID, std::shared_ptr<QStringList> failed,
                                  QPointer<ConversationRequestQueue> queue)
{
    const ConversationRequestTurn turn(queue, threadID);
    QCoro::Task<> waiting = turn.wait(token);
    co_await token.task(std::move(waiting));
    QCoro::Task<bool> moving = service.moveToTrash(token, connection, threadID);
    const bool moved = co_await token.task(std::move(moving));
    if (!moved)
        failed->append(threadID);
}

} // namespace

void ContentView::launchThreadTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_actionTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_actionTasks.emplace_back().start(std::move(body));
}

// MARK: move to Trash

void ContentView::setConversationsToDelete(const QSet<QString>& ids)
{
    m_conversationsToDelete = ids;
    if (!ids.isEmpty())
        showTrashConfirmation();
}

QString ContentView::trashConfirmationTitle() const
{
    return m_conversationsToDelete.size() == 1 ? tr("Move Conversation to Trash") : tr("Move Conversations to Trash");
}

QString ContentView::trashConfirmationMessage() const
{
    if (m_conversationsToDelete.size() == 1)
        return tr("Move this conversation to Trash? You can restore it or erase it permanently from there.");
    return tr("Move %1 conversations to Trash? You can restore or erase them permanently from there.")
        .arg(m_conversationsToDelete.size());
}

void ContentView::showTrashConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, trashConfirmationTitle(), trashConfirmationMessage(),
                                QMessageBox::NoButton, this);
    box->setObjectName("trashConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* move = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, this, [this, box, move] {
        if (box->clickedButton() == move)
            confirmMoveToTrash();
        else
            cancelMoveToTrash(); // Cancel, Escape or the window closing
    });
    presentDialog(box);
}

void ContentView::confirmMoveToTrash()
{
    const QSet<QString> ids = m_conversationsToDelete;
    m_conversationsToDelete.clear();
    dismissPresentedDialog(QStringLiteral("trashConfirmation"));
    launchThreadTask([this, ids](CancelToken) { return moveConversationsToTrash(ids); });
}

void ContentView::cancelMoveToTrash()
{
    m_conversationsToDelete.clear();
    dismissPresentedDialog(QStringLiteral("trashConfirmation"));
}

QCoro::Task<> ContentView::moveConversationsToTrash(QSet<QString> ids)
{
    if (ids.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        m_trashInFlight = true;
        emit trashStateChanged();
        QStringList order = m_list->folderLayout().sidebarOrder;
        QList<Conversation> conversations = m_list->conversations();
        QList<Conversation> trashed = m_list->trashed();
        const TrashListSteps::Lists lists{conversations, trashed, order};
        const QList<Conversation> removed = TrashListSteps::moveOut(lists, ids);
        m_list->setConversations(conversations);
        m_list->setSidebarOrder(order);
        m_list->setTrashed(trashed);
        QSet<QString> selection = m_sidebarState->selectedConversationIDs();
        selection.subtract(ids);
        if (selectedConversation() && ids.contains(selectedConversation()->threadID)) {
            if (m_list->conversations().isEmpty())
                setSelectedConversation(std::nullopt);
            else
                setSelectedConversation(m_list->conversations().first());
        }
        setSelectedConversationIDs(selection);
        m_list->showInSidebar();

        QCoro::Task<QStringList> sending = trashThreadsConcurrently(m_viewToken, ids, *backend);
        const QStringList failed = co_await m_viewToken.task(std::move(sending));
        if (!failed.isEmpty()) {
            const QSet<QString> refused(failed.begin(), failed.end());
            QList<Conversation> current = m_list->conversations();
            QList<Conversation> currentTrash = m_list->trashed();
            QStringList currentOrder = m_list->folderLayout().sidebarOrder;
            TrashListSteps::putBackRefused({current, currentTrash, currentOrder}, removed, refused);
            m_list->setConversations(current);
            m_list->setTrashed(currentTrash);
            m_list->showInSidebar();
            showInlineStatus(tr("Some conversations couldn't be moved to Trash."), TrustSeverity::warn);
        }
        m_trashInFlight = false;
        emit trashStateChanged();
        restartConversationListLoad();
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<QStringList> ContentView::trashThreadsConcurrently(CancelToken token, QSet<QString> ids,
                                                              BackendConnection connection)
{
    auto failed = std::make_shared<QStringList>();
    // Every request starts before any answer is read.
    std::vector<QCoro::Task<>> moves;
    moves.reserve(size_t(ids.size()));
    for (const QString& id : std::as_const(ids))
        moves.push_back(contentViewTrashOne(token, m_conversationService, connection, id, failed, m_requestQueue));
    for (QCoro::Task<>& move : moves)
        co_await token.task(std::move(move));
    const QStringList result = *failed;
    co_return result;
}

// MARK: restore, erase, empty

QCoro::Task<> ContentView::restoreFromTrash(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        QList<Conversation> conversations = m_list->conversations();
        QList<Conversation> trashed = m_list->trashed();
        QStringList order = m_list->folderLayout().sidebarOrder;
        const TrashListSteps::Restored restored = TrashListSteps::restore({conversations, trashed, order}, threadID);
        if (restored.entry) {
            m_list->setTrashed(trashed);
            m_list->setSidebarOrder(order);
            if (restored.conversationsChanged)
                m_list->setConversations(conversations);
            m_list->showInSidebar();
        }
        const ConversationRequestTurn turn(m_requestQueue, threadID);
        QCoro::Task<> waiting = turn.wait(m_viewToken);
        co_await m_viewToken.task(std::move(waiting));
        QCoro::Task<bool> restoring = m_conversationService.restoreConversation(m_viewToken, *backend, threadID);
        const bool ok = co_await m_viewToken.task(std::move(restoring));
        if (ok)
            co_return;
        if (restored.entry) {
            QList<Conversation> current = m_list->conversations();
            QList<Conversation> currentTrash = m_list->trashed();
            QStringList currentOrder = m_list->folderLayout().sidebarOrder;
            TrashListSteps::rollBackRestore({current, currentTrash, currentOrder}, restored);
            m_list->setConversations(current);
            m_list->setTrashed(currentTrash);
            m_list->setSidebarOrder(currentOrder);
            m_list->showInSidebar();
        }
        showInlineStatus(tr("Could not restore the conversation."), TrustSeverity::warn);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::eraseFromTrash(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        QList<Conversation> trashed = m_list->trashed();
        const std::optional<Conversation> kept = TrashListSteps::erase(trashed, threadID);
        m_list->setTrashed(trashed);
        if (kept)
            m_list->showInSidebar();
        const ConversationRequestTurn turn(m_requestQueue, threadID);
        QCoro::Task<> waiting = turn.wait(m_viewToken);
        co_await m_viewToken.task(std::move(waiting));
        QCoro::Task<bool> erasing = m_conversationService.deleteConversation(m_viewToken, *backend, threadID);
        const bool ok = co_await m_viewToken.task(std::move(erasing));
        if (ok || !kept)
            co_return;
        QList<Conversation> current = m_list->trashed();
        TrashListSteps::appendToTrash(current, *kept);
        m_list->setTrashed(current);
        m_list->showInSidebar();
        showInlineStatus(tr("Could not erase the conversation."), TrustSeverity::warn);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::emptyTrash()
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        const QList<Conversation> snapshot = m_list->trashed();
        m_emptyTrashInFlight = true;
        emit trashStateChanged();
        m_list->setTrashed({});
        m_list->showInSidebar();
        QCoro::Task<bool> emptying = m_conversationService.emptyTrash(m_viewToken, *backend);
        const bool ok = co_await m_viewToken.task(std::move(emptying));
        if (ok) {
            QCoro::Task<ConversationServiceResult<QList<Conversation>>> fetching =
                m_conversationService.fetchTrashedConversations(m_viewToken, *backend);
            const ConversationServiceResult<QList<Conversation>> fetched = co_await m_viewToken.task(std::move(fetching));
            if (fetched.ok())
                m_list->setTrashed(*fetched.value);
            m_emptyTrashInFlight = false;
            m_list->showInSidebar();
            emit trashStateChanged();
            co_return;
        }
        m_list->setTrashed(snapshot);
        m_emptyTrashInFlight = false;
        m_list->showInSidebar();
        emit trashStateChanged();
        showInlineStatus(tr("Could not empty Trash."), TrustSeverity::warn);
    } catch (const TaskCancelled&) {
    }
}
