#include "window/ConversationTrash.h"

#include "platform/AccessibleAnnouncement.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "window/ConversationListModel.h"
#include "window/ConversationRequestQueue.h"
#include "window/ConversationSelection.h"
#include "window/TrashListSteps.h"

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
            return conversationTrashNoWait();
        return m_queue->waitForTurn(token, m_threadID, m_ticket);
    }

private:
    static QCoro::Task<> conversationTrashNoWait() { co_return; }

    QPointer<ConversationRequestQueue> m_queue;
    QString m_threadID;
    quint64 m_ticket;
};

// One move to the Trash, in the conversation's line; a refused one adds its id to `failed`.
QCoro::Task<> conversationTrashOne(CancelToken token, ConversationService service, BackendConnection connection,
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

ConversationTrash::ConversationTrash(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_requestQueue(new ConversationRequestQueue(this))
{
}

ConversationTrash::~ConversationTrash()
{
    m_token.cancel();
}

// MARK: move to Trash

void ConversationTrash::setConversationsToDelete(const QSet<QString>& ids)
{
    m_conversationsToDelete = ids;
    if (!ids.isEmpty())
        showConfirmation();
}

QString ConversationTrash::confirmationTitle() const
{
    return m_conversationsToDelete.size() == 1 ? tr("Move Conversation to Trash") : tr("Move Conversations to Trash");
}

QString ConversationTrash::confirmationMessage() const
{
    if (m_conversationsToDelete.size() == 1)
        return tr("Move this conversation to Trash? You can restore it or erase it permanently from there.");
    return tr("Move %1 conversations to Trash? You can restore or erase them permanently from there.")
        .arg(m_conversationsToDelete.size());
}

void ConversationTrash::showConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, confirmationTitle(), confirmationMessage(), QMessageBox::NoButton,
                                m_context.hooks.dialogHost);
    box->setObjectName("trashConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* move = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, m_context.hooks.dialogHost, [this, box, move] {
        if (box->clickedButton() == move)
            confirmMoveToTrash();
        else
            cancelMoveToTrash(); // Cancel, Escape or the window closing
    });
    m_context.hooks.presentDialog(box);
}

void ConversationTrash::confirmMoveToTrash()
{
    const QSet<QString> ids = m_conversationsToDelete;
    m_conversationsToDelete.clear();
    m_context.hooks.dismissDialog(QStringLiteral("trashConfirmation"));
    m_context.hooks.launch([this, ids](CancelToken) { return moveConversationsToTrash(ids); });
}

QString ConversationTrash::movedText(const QList<Conversation>& moved)
{
    if (moved.size() == 1)
        return tr("%1 moved to Trash").arg(moved.first().title);
    return tr("%1 conversations moved to Trash").arg(moved.size());
}

void ConversationTrash::tellMoved(const QList<Conversation>& moved)
{
    // The keys stay on the list, whose row then says nothing of where the conversation went.
    if (moved.isEmpty() || !m_context.hooks.dialogHost)
        return;
    if (!m_movedHeard)
        m_movedHeard = new AccessibleAnnouncement(m_context.hooks.dialogHost);
    m_movedHeard->announce(movedText(moved));
}

void ConversationTrash::cancelMoveToTrash()
{
    m_conversationsToDelete.clear();
    m_context.hooks.dismissDialog(QStringLiteral("trashConfirmation"));
}

QCoro::Task<> ConversationTrash::moveConversationsToTrash(QSet<QString> ids)
{
    if (ids.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationListModel& list = *m_context.list;
    ConversationSelection& selection = *m_context.selection;
    const CancelToken token = m_token;
    try {
        m_trashInFlight = true;
        emit trashStateChanged();
        QStringList order = list.folderLayout().sidebarOrder;
        QList<Conversation> conversations = list.conversations();
        QList<Conversation> trashed = list.trashed();
        const TrashListSteps::Lists lists{conversations, trashed, order};
        const QList<Conversation> removed = TrashListSteps::moveOut(lists, ids);
        list.setConversations(conversations);
        list.setSidebarOrder(order);
        list.setTrashed(trashed);
        QSet<QString> selected = selection.selectedConversationIDs();
        selected.subtract(ids);
        if (selection.selectedConversation() && ids.contains(selection.selectedConversation()->threadID)) {
            if (list.conversations().isEmpty())
                selection.setSelectedConversation(std::nullopt);
            else
                selection.setSelectedConversation(list.conversations().first());
        }
        selection.setSelectedConversationIDs(selected);
        list.showInSidebar();
        tellMoved(removed);

        QCoro::Task<QStringList> sending = trashThreadsConcurrently(token, ids, *backend);
        const QStringList failed = co_await token.task(std::move(sending));
        if (!failed.isEmpty()) {
            const QSet<QString> refused(failed.begin(), failed.end());
            QList<Conversation> current = list.conversations();
            QList<Conversation> currentTrash = list.trashed();
            QStringList currentOrder = list.folderLayout().sidebarOrder;
            TrashListSteps::putBackRefused({current, currentTrash, currentOrder}, removed, refused);
            list.setConversations(current);
            list.setTrashed(currentTrash);
            list.showInSidebar();
            m_context.hooks.warn(tr("Some conversations couldn't be moved to Trash."));
        }
        m_trashInFlight = false;
        emit trashStateChanged();
        m_context.reloadList();
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<QStringList> ConversationTrash::trashThreadsConcurrently(CancelToken token, QSet<QString> ids,
                                                                    BackendConnection connection)
{
    auto failed = std::make_shared<QStringList>();
    // Every request starts before any answer is read.
    std::vector<QCoro::Task<>> moves;
    moves.reserve(size_t(ids.size()));
    for (const QString& id : std::as_const(ids))
        moves.push_back(conversationTrashOne(token, m_service, connection, id, failed, m_requestQueue));
    for (QCoro::Task<>& move : moves)
        co_await token.task(std::move(move));
    const QStringList result = *failed;
    co_return result;
}

// MARK: restore, erase, empty

QCoro::Task<> ConversationTrash::restoreFromTrash(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationListModel& list = *m_context.list;
    const CancelToken token = m_token;
    try {
        QList<Conversation> conversations = list.conversations();
        QList<Conversation> trashed = list.trashed();
        QStringList order = list.folderLayout().sidebarOrder;
        const TrashListSteps::Restored restored = TrashListSteps::restore({conversations, trashed, order}, threadID);
        if (restored.entry) {
            list.setTrashed(trashed);
            list.setSidebarOrder(order);
            if (restored.conversationsChanged)
                list.setConversations(conversations);
            list.showInSidebar();
        }
        const ConversationRequestTurn turn(m_requestQueue, threadID);
        QCoro::Task<> waiting = turn.wait(token);
        co_await token.task(std::move(waiting));
        QCoro::Task<bool> restoring = m_service.restoreConversation(token, *backend, threadID);
        const bool ok = co_await token.task(std::move(restoring));
        if (ok)
            co_return;
        if (restored.entry) {
            QList<Conversation> current = list.conversations();
            QList<Conversation> currentTrash = list.trashed();
            QStringList currentOrder = list.folderLayout().sidebarOrder;
            TrashListSteps::rollBackRestore({current, currentTrash, currentOrder}, restored);
            list.setConversations(current);
            list.setTrashed(currentTrash);
            list.setSidebarOrder(currentOrder);
            list.showInSidebar();
        }
        m_context.hooks.warn(tr("Could not restore the conversation."));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ConversationTrash::eraseFromTrash(QString threadID)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationListModel& list = *m_context.list;
    const CancelToken token = m_token;
    try {
        QList<Conversation> trashed = list.trashed();
        const std::optional<Conversation> kept = TrashListSteps::erase(trashed, threadID);
        list.setTrashed(trashed);
        if (kept)
            list.showInSidebar();
        const ConversationRequestTurn turn(m_requestQueue, threadID);
        QCoro::Task<> waiting = turn.wait(token);
        co_await token.task(std::move(waiting));
        QCoro::Task<bool> erasing = m_service.deleteConversation(token, *backend, threadID);
        const bool ok = co_await token.task(std::move(erasing));
        if (ok && m_context.closeErased)
            m_context.closeErased({threadID});
        if (ok || !kept)
            co_return;
        QList<Conversation> current = list.trashed();
        TrashListSteps::appendToTrash(current, *kept);
        list.setTrashed(current);
        list.showInSidebar();
        m_context.hooks.warn(tr("Could not erase the conversation."));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ConversationTrash::emptyTrash()
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    ConversationListModel& list = *m_context.list;
    const CancelToken token = m_token;
    try {
        const QList<Conversation> snapshot = list.trashed();
        QSet<QString> erased;
        for (const Conversation& conversation : snapshot)
            erased.insert(conversation.threadID);
        if (m_context.emptying)
            m_context.emptying(erased);
        m_emptyTrashInFlight = true;
        emit trashStateChanged();
        list.setTrashed({});
        list.showInSidebar();
        QCoro::Task<bool> emptying = m_service.emptyTrash(token, *backend);
        const bool ok = co_await token.task(std::move(emptying));
        if (ok) {
            QCoro::Task<ConversationServiceResult<QList<Conversation>>> fetching =
                m_service.fetchTrashedConversations(token, *backend);
            const ConversationServiceResult<QList<Conversation>> fetched = co_await token.task(std::move(fetching));
            if (fetched.ok())
                list.setTrashed(*fetched.value);
            m_emptyTrashInFlight = false;
            list.showInSidebar();
            emit trashStateChanged();
            if (m_context.closeErased)
                m_context.closeErased(erased);
            co_return;
        }
        list.setTrashed(snapshot);
        m_emptyTrashInFlight = false;
        list.showInSidebar();
        emit trashStateChanged();
        m_context.hooks.warn(tr("Could not empty Trash."));
    } catch (const TaskCancelled&) {
    }
}
