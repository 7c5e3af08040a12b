#include "window/sidebar/SidebarDropHandling.h"

#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "window/sidebar/SidebarDragMimeData.h"
#include "window/sidebar/SidebarDropTasks.h"

#include <QHash>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace {

// The payload text of one of our own drags; nothing for any other data, from this process or not.
std::optional<QString> sidebarDropPayloadText(const QMimeData* mimeData)
{
    const auto* own = qobject_cast<const SidebarDragMimeData*>(mimeData);
    if (!own)
        return std::nullopt;
    return own->payloadText();
}

void startSidebarOrganize(const SidebarDropEnvironment& environment, const QString& threadID, const QString& folderID)
{
    if (!environment.organizeConversation)
        return;
    SidebarDropTasks::shared().start([environment, threadID, folderID](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> organizing = environment.organizeConversation(threadID, folderID);
        co_await token.task(std::move(organizing));
    });
}

void startSidebarMoveOutOfFolder(const SidebarDropEnvironment& environment, const QString& threadID,
                                 const QString& targetThreadID)
{
    SidebarDropTasks::shared().start([environment, threadID, targetThreadID](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> moving = moveConversationOutOfFolder(token, threadID, targetThreadID, environment);
        co_await token.task(std::move(moving));
    });
}

// The first conversation with the thread id loses its folder; the list is stored only when one did.
void unfileSidebarConversationLocally(const SidebarDropEnvironment& environment, const QString& threadID)
{
    QList<Conversation> conversations = environment.getConversations();
    for (Conversation& conversation : conversations) {
        if (conversation.threadID == threadID) {
            conversation.folderID.reset();
            environment.setConversations(conversations);
            return;
        }
    }
}

// Organizes with the empty folder id through the service itself, with the address and token
// read now. Nothing when the backend has no address; else the failure, if any.
QCoro::Task<std::optional<ConversationServiceFailure>> unfileSidebarConversationOnBackend(
    CancelToken token, QString threadID, SidebarDropEnvironment environment)
{
    // Copied before the first suspension: the drop's service may go away with its window.
    const ConversationService service = environment.conversationService;
    const std::optional<QUrl> baseURL = environment.baseURL();
    if (!baseURL)
        co_return std::nullopt;
    StaticBackendEndpoint endpoint(*baseURL, environment.authToken());
    const std::optional<BackendConnection> connection = connectionNow(&endpoint);
    if (!connection)
        co_return std::nullopt;
    QCoro::Task<ConversationServiceFailure> organizing =
        service.organizeConversation(token, *connection, threadID, QString(), std::nullopt, std::nullopt);
    const ConversationServiceFailure failure = co_await token.task(std::move(organizing));
    co_return std::optional<ConversationServiceFailure>(failure);
}

} // namespace

bool handleSidebarRowDrop(const QMimeData* mimeData, const SidebarDisplayRow& row,
                          const SidebarDropEnvironment& environment)
{
    if (environment.clearDropTarget)
        environment.clearDropTarget();
    const std::optional<QString> text = sidebarDropPayloadText(mimeData);
    if (!text)
        return false;
    // The drop data goes with the drag: its text is copied now and applied on a later turn.
    SidebarDropTasks::shared().start([text = *text, row, environment](CancelToken) -> QCoro::Task<> {
        applySidebarRowDropPayload(text, row, environment);
        co_return;
    });
    return true;
}

bool handleSidebarContainerDrop(const QMimeData* mimeData, const SidebarDropEnvironment& environment)
{
    if (environment.clearDropTarget)
        environment.clearDropTarget();
    const std::optional<QString> text = sidebarDropPayloadText(mimeData);
    if (!text)
        return false;
    SidebarDropTasks::shared().start([text = *text, environment](CancelToken) -> QCoro::Task<> {
        applySidebarContainerDropPayload(text, environment);
        co_return;
    });
    return true;
}

void applySidebarRowDropPayload(const QString& text, const SidebarDisplayRow& row,
                                const SidebarDropEnvironment& environment)
{
    const std::optional<SidebarDragPayload> payload = SidebarDragPayload::parse(text);
    if (!payload)
        return;
    const QString& id = payload->id;
    if (payload->kind == SidebarDragPayload::Kind::thread) {
        switch (row.kind) {
        case SidebarDisplayRow::Kind::folder:
            startSidebarOrganize(environment, id, row.folder.id);
            return;
        case SidebarDisplayRow::Kind::folderChild:
            startSidebarOrganize(environment, id, row.folderID);
            return;
        case SidebarDisplayRow::Kind::conversation:
            if (environment.getSidebarOrder().contains(id))
                moveSidebarItem(id, row.conversation.threadID, environment);
            else
                startSidebarMoveOutOfFolder(environment, id, row.conversation.threadID);
            return;
        }
        return;
    }
    switch (row.kind) {
    case SidebarDisplayRow::Kind::folder:
        moveSidebarItem(id, row.folder.id, environment);
        return;
    case SidebarDisplayRow::Kind::conversation:
        moveSidebarItem(id, row.conversation.threadID, environment);
        return;
    case SidebarDisplayRow::Kind::folderChild:
        // Above the folder that holds the row.
        moveSidebarItem(id, row.folderID, environment);
        return;
    }
}

void applySidebarContainerDropPayload(const QString& text, const SidebarDropEnvironment& environment)
{
    const std::optional<SidebarDragPayload> payload = SidebarDragPayload::parse(text);
    if (!payload || payload->kind != SidebarDragPayload::Kind::thread)
        return;
    SidebarDropTasks::shared().start([environment, threadID = payload->id](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> moving = moveConversationToTopLevel(token, threadID, environment);
        co_await token.task(std::move(moving));
    });
}

void moveSidebarItem(const QString& draggedID, const QString& targetID, const SidebarDropEnvironment& environment)
{
    QStringList order = environment.getSidebarOrder();
    if (draggedID == targetID || !order.contains(draggedID) || !order.contains(targetID))
        return;
    order.removeAll(draggedID);
    order.insert(order.indexOf(targetID), draggedID);
    environment.setSidebarOrder(order);

    // Folder order and folder list follow the sidebar order.
    const QList<ConversationFolder> folders = environment.getFolders();
    QHash<QString, ConversationFolder> folderByID;
    for (const ConversationFolder& folder : folders) {
        if (!folderByID.contains(folder.id))
            folderByID.insert(folder.id, folder);
    }
    QStringList folderOrder;
    QStringList topLevelOrder;
    for (const QString& id : std::as_const(order)) {
        if (folderByID.contains(id))
            folderOrder << id;
        else
            topLevelOrder << id;
    }
    environment.setFolderDisplayOrder(folderOrder);
    QList<ConversationFolder> orderedFolders;
    for (const QString& id : std::as_const(folderOrder))
        orderedFolders << folderByID.value(id);
    environment.setFolders(orderedFolders);

    // The slots of top-level conversations are refilled in the new order; filed ones stay put.
    QList<Conversation> conversations = environment.getConversations();
    QHash<QString, Conversation> conversationByID;
    for (const Conversation& conversation : std::as_const(conversations)) {
        if (!conversationByID.contains(conversation.threadID))
            conversationByID.insert(conversation.threadID, conversation);
    }
    const QSet<QString> topLevel(topLevelOrder.cbegin(), topLevelOrder.cend());
    qsizetype cursor = 0;
    for (Conversation& slot : conversations) {
        if (!topLevel.contains(slot.threadID))
            continue;
        while (cursor < topLevelOrder.size() && !conversationByID.contains(topLevelOrder.at(cursor)))
            ++cursor;
        if (cursor >= topLevelOrder.size())
            continue;
        slot = conversationByID.value(topLevelOrder.at(cursor));
        ++cursor;
    }
    environment.setConversations(conversations);

    if (environment.sanitizeSidebarSelection)
        environment.sanitizeSidebarSelection(QStringLiteral("moveSidebarItem"));
    if (environment.persistFolderOrder) {
        SidebarDropTasks::shared().start([persist = environment.persistFolderOrder](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> storing = persist();
            co_await token.task(std::move(storing));
        });
    }
    if (environment.persistConversationOrder)
        environment.persistConversationOrder();
}

QCoro::Task<> moveConversationOutOfFolder(CancelToken token, QString threadID, QString targetThreadID,
                                          SidebarDropEnvironment environment)
{
    QCoro::Task<std::optional<ConversationServiceFailure>> unfiling =
        unfileSidebarConversationOnBackend(token, threadID, environment);
    const std::optional<ConversationServiceFailure> outcome = co_await token.task(std::move(unfiling));
    if (!outcome)
        co_return;
    if (const ConversationServiceFailure& failure = *outcome) {
        if (environment.setConversationActionError)
            environment.setConversationActionError(failure->message);
        co_return;
    }
    // The lists are read afresh: they may have changed while the request was out.
    unfileSidebarConversationLocally(environment, threadID);
    QStringList order = environment.getSidebarOrder();
    order.removeAll(threadID);
    const qsizetype target = order.indexOf(targetThreadID);
    if (target >= 0)
        order.insert(target, threadID);
    else
        order.append(threadID);
    environment.setSidebarOrder(order);
}

QCoro::Task<> moveConversationToTopLevel(CancelToken token, QString threadID, SidebarDropEnvironment environment)
{
    if (!environment.baseURL())
        co_return;
    const QList<Conversation> conversations = environment.getConversations();
    const auto found = std::find_if(conversations.cbegin(), conversations.cend(),
                                    [&](const Conversation& c) { return c.threadID == threadID; });
    if (found == conversations.cend() || !found->folderID || found->folderID->isEmpty())
        co_return;

    QCoro::Task<std::optional<ConversationServiceFailure>> unfiling =
        unfileSidebarConversationOnBackend(token, threadID, environment);
    const std::optional<ConversationServiceFailure> outcome = co_await token.task(std::move(unfiling));
    if (!outcome)
        co_return;
    if (const ConversationServiceFailure& failure = *outcome) {
        if (environment.setConversationActionError)
            environment.setConversationActionError(failure->message);
        co_return;
    }
    unfileSidebarConversationLocally(environment, threadID);
    QStringList order = environment.getSidebarOrder();
    if (!order.contains(threadID)) {
        order.prepend(threadID);
        environment.setSidebarOrder(order);
    }
}
