#include "window/ConversationListActions.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/ExportAuthSession.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/Log.h"
#include "window/ConversationListModel.h"
#include "window/ConversationMarkdownSavePanel.h"
#include "window/ConversationSelection.h"
#include "window/sidebar/SidebarListState.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

KAVO_LOGGING_CATEGORY(lcConversationListActions, "ConversationListActions")

namespace {

QCoro::Task<> conversationListNoWork()
{
    co_return;
}

// Drop tasks may outlive the window, so they use a service of their own.
const ConversationService& conversationListDropService()
{
    static const ConversationService service;
    return service;
}

} // namespace

ConversationListActions::ConversationListActions(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

ConversationListActions::~ConversationListActions()
{
    m_token.cancel();
}

// MARK: new conversations

QCoro::Task<> ConversationListActions::createConversation(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<ConversationServiceResult<Conversation>> creating = m_service.createConversation(token, *connection);
    const ConversationServiceResult<Conversation> created = co_await token.task(std::move(creating));
    if (!created.ok()) {
        qCCritical(lcConversationListActions).noquote()
            << "Failed to create conversation:" << Log::privateValue(created.error.message);
        co_return;
    }
    m_context.list->placeAtTop(*created.value);
    // The transcript the keys may stand in gives way to the new one: a screen reader hears only
    // where they land.
    AccessibleFocusHold::untilSettled();
    m_context.selection->select(*created.value);
}

// MARK: organise

QCoro::Task<> ConversationListActions::togglePinned(Conversation conversation)
{
    // The value asked for follows the last click still on its way, so two quick clicks end
    // where the user left them; the requests of one conversation go out one after another.
    const QString threadID = conversation.threadID;
    const bool current = m_pendingPinned.contains(threadID) ? m_pendingPinned.value(threadID)
                                                            : conversation.pinned.value_or(false);
    const bool target = !current;
    m_pendingPinned.insert(threadID, target);
    QCoro::Task<> organizing = organizeInOrder(threadID, std::nullopt, target, std::nullopt);
    const CancelToken token = m_token; // this may be gone when the request ends
    co_await std::move(organizing);
    if (token.isCancelled())
        co_return;
    if (m_pendingPinned.value(threadID) == target)
        m_pendingPinned.remove(threadID);
}

QCoro::Task<> ConversationListActions::toggleArchived(Conversation conversation)
{
    const QString threadID = conversation.threadID;
    const bool current = m_pendingArchived.contains(threadID) ? m_pendingArchived.value(threadID)
                                                              : conversation.archived.value_or(false);
    const bool target = !current;
    m_pendingArchived.insert(threadID, target);
    QCoro::Task<> organizing = organizeInOrder(threadID, std::nullopt, std::nullopt, target);
    const CancelToken token = m_token; // this may be gone when the request ends
    co_await std::move(organizing);
    if (token.isCancelled())
        co_return;
    if (m_pendingArchived.value(threadID) == target)
        m_pendingArchived.remove(threadID);
}

QCoro::Task<> ConversationListActions::moveConversationToFolder(QString threadID, QString folderID)
{
    QCoro::Task<> organizing = organizeInOrder(threadID, folderID, std::nullopt, std::nullopt);
    co_await std::move(organizing);
}

QCoro::Task<> ConversationListActions::organizeInOrder(QString threadID, std::optional<QString> folderID,
                                                       std::optional<bool> pinned, std::optional<bool> archived)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    const CancelToken token = m_token;
    try {
        // Wait for the earlier organise requests to end, oldest first.
        const quint64 ticket = ++m_organizeTickets;
        while (m_organizeServed + 1 != ticket) {
            co_await token.signal(this, &ConversationListActions::organizeServed);
        }
        QCoro::Task<ConversationServiceFailure> organizing =
            m_service.organizeConversation(token, *backend, threadID, folderID, pinned, archived);
        const ConversationServiceFailure failure = co_await token.task(std::move(organizing));
        ++m_organizeServed;
        emit organizeServed();
        if (failure) {
            m_context.reportActionError(failure->message);
            co_return;
        }
        QCoro::Task<> reloading = m_context.reloadList(token);
        co_await token.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

// MARK: share and export

QCoro::Task<> ConversationListActions::exportForSharing(QString threadID, QString reason, bool share)
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        co_return;
    const CancelToken token = m_token;
    try {
        QCoro::Task<bool> asking = authenticate(reason);
        const bool allowed = co_await token.task(std::move(asking));
        if (!allowed)
            co_return;
        QCoro::Task<std::optional<ConversationMarkdownExport>> exporting =
            ConversationService::exportMarkdown(token, *backend, threadID);
        const std::optional<ConversationMarkdownExport> exported = co_await token.task(std::move(exporting));
        if (!exported)
            co_return;
        if (share)
            ConversationService::shareConversation(exported->title, exported->document);
        else
            saveMarkdown(exported->title, exported->document);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<bool> ConversationListActions::authenticate(QString reason)
{
    if (authenticateDeviceOwner)
        return authenticateDeviceOwner(reason);
    return ExportAuthSession::shared().authenticate(reason);
}

void ConversationListActions::saveMarkdown(const QString& title, const QString& markdown)
{
    if (saveMarkdownWithPanel) {
        saveMarkdownWithPanel(title, markdown);
        return;
    }
    QWidget* over = m_context.hooks.dialogHost ? m_context.hooks.dialogHost->window() : nullptr;
    ConversationMarkdownSavePanel* panel = ConversationMarkdownSavePanel::open(over, title, markdown);
    // A failed write is shown, never passed over.
    const std::function<void(const QString&)> warn = m_context.hooks.warn;
    connect(panel, &ConversationMarkdownSavePanel::failed, this, [warn](const QString& message) { warn(message); });
}

QCoro::Task<> ConversationListActions::shareConversation(QString threadID)
{
    const QString reason = tr("Share conversation");
    QCoro::Task<> sharing = exportForSharing(threadID, reason, true);
    co_await std::move(sharing);
}

QCoro::Task<> ConversationListActions::exportConversationMarkdown(QString threadID)
{
    const QString reason = tr("Export conversation as Markdown");
    QCoro::Task<> exporting = exportForSharing(threadID, reason, false);
    co_await std::move(exporting);
}

// MARK: drops and order

QCoro::Task<> ConversationListActions::organizeConversationIntoFolder(QString threadID, std::optional<QString> folderID)
{
    const CancelToken token = m_token;
    try {
        const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
        if (!backend)
            co_return;
        std::optional<QString> filing = QString(); // "" unfiles
        if (folderID)
            filing = folderID;
        QCoro::Task<ConversationServiceFailure> organizing =
            m_service.organizeConversation(token, *backend, threadID, filing, std::nullopt, std::nullopt);
        const ConversationServiceFailure failure = co_await token.task(std::move(organizing));
        if (failure) {
            m_context.reportActionError(failure->message);
            co_return;
        }
        QCoro::Task<> reloading = m_context.reloadList(token);
        co_await token.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ConversationListActions::persistFolderOrder()
{
    ConversationListModel& list = *m_context.list;
    const CancelToken token = m_token;
    try {
        const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
        if (!backend)
            co_return;
        QSet<QString> folderIDs;
        for (const ConversationFolder& folder : list.folderLayout().folders)
            folderIDs.insert(folder.id);
        QStringList order;
        for (const QString& entry : list.folderLayout().sidebarOrder) {
            if (folderIDs.contains(entry))
                order.append(entry);
        }
        list.setFolderDisplayOrder(order);
        QCoro::Task<ConversationServiceFailure> storing = m_service.reorderFolders(token, *backend, order);
        const ConversationServiceFailure failure = co_await token.task(std::move(storing));
        if (failure)
            m_context.reportFolderError(failure->message);
    } catch (const TaskCancelled&) {
    }
}

void ConversationListActions::persistConversationOrder()
{
    const std::optional<BackendConnection> backend = connectionNow(m_context.endpoint.data());
    if (!backend)
        return;
    QStringList ids;
    for (const Conversation& conversation : m_context.list->conversations())
        ids.append(conversation.threadID);
    const BackendConnection connection = *backend;
    // The outcome is not shown and nothing is reloaded.
    m_context.hooks.launch([ids, connection](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> storing = conversationListDropService().reorderConversations(token, connection, ids);
        co_await token.task(std::move(storing));
    });
}

SidebarDropEnvironment ConversationListActions::makeDropEnvironment()
{
    const QPointer<ConversationListActions> self(this);
    SidebarDropEnvironment environment{
        .getSidebarOrder = [self] { return self ? self->m_context.list->folderLayout().sidebarOrder : QStringList(); },
        .setSidebarOrder =
            [self](QStringList order) {
                if (!self)
                    return;
                self->m_context.list->setSidebarOrder(order);
                self->m_context.list->showInSidebar();
            },
        .getConversations = [self] { return self ? self->m_context.list->conversations() : QList<Conversation>(); },
        .setConversations =
            [self](QList<Conversation> conversations) {
                if (!self)
                    return;
                self->m_context.list->setConversations(conversations);
                self->m_context.list->showInSidebar();
            },
        .getFolders =
            [self] { return self ? self->m_context.list->folderLayout().folders : QList<ConversationFolder>(); },
        .setFolders =
            [self](QList<ConversationFolder> folders) {
                if (!self)
                    return;
                self->m_context.list->setFolders(folders);
                self->m_context.list->showInSidebar();
            },
        .setFolderDisplayOrder =
            [self](QStringList order) {
                if (self)
                    self->m_context.list->setFolderDisplayOrder(order);
            },
        .clearDropTarget =
            [self] {
                if (self)
                    self->m_context.sidebar->setDropTargetRowID(std::nullopt);
            },
        .baseURL = [self] { return self ? baseURLOf(self->m_context.endpoint.data()) : std::nullopt; },
        .authToken =
            [self] { return self && self->m_context.endpoint ? endpointAuthToken(self->m_context.endpoint) : QString(); },
        .conversationService = conversationListDropService(),
        .setConversationActionError =
            [self](QString message) {
                if (self)
                    self->m_context.reportActionError(message);
            },
        .organizeConversation =
            [self](QString threadID, std::optional<QString> folderID) {
                if (!self)
                    return conversationListNoWork();
                return self->organizeConversationIntoFolder(threadID, folderID);
            },
        .sanitizeSidebarSelection =
            [self](QString) {
                if (self)
                    self->m_context.selection->sanitize();
            },
        .persistFolderOrder =
            [self] {
                if (!self)
                    return conversationListNoWork();
                return self->persistFolderOrder();
            },
        .persistConversationOrder =
            [self] {
                if (self)
                    self->persistConversationOrder();
            },
    };
    return environment;
}
