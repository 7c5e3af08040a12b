#include "activity/ActivityProjectWorkspace.h"

#include "activity/ActivityViewModel.h"

#include "activity/InboxRowParsers.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

QSet<QString> workspaceIDSet(const QList<ProactiveInboxItem>& items)
{
    QSet<QString> ids;
    ids.reserve(items.size());
    for (const ProactiveInboxItem& item : items)
        ids.insert(item.id);
    return ids;
}

bool isProjectCapture(const ProactiveInboxItem& item, const QString& projectID)
{
    return item.itemType == QLatin1String("capture") && item.projectID == projectID;
}

using WorkspaceRowParser = std::optional<ProactiveInboxItem> (*)(const QJsonObject&);

} // namespace

ActivityProjectWorkspace::ActivityProjectWorkspace(ActivityViewModel& model)
    : m_model(model)
{
}

QString ActivityProjectWorkspace::workspaceScopeKey(const QString& projectID)
{
    return projectID.trimmed();
}

bool ActivityProjectWorkspace::hasMoreWorkspaceCaptures(const QString& projectID) const
{
    return m_loadMoreHasMoreByScope.value(workspaceScopeKey(projectID), false);
}

void ActivityProjectWorkspace::recordWorkspaceScopePage(const QString& key, int offset, bool hasMore)
{
    m_loadMoreOffsetByScope.insert(key, offset);
    m_loadMoreHasMoreByScope.insert(key, hasMore);
    ++m_loadMoreScopeRevision;
    emit m_model.projectWorkspaceStateChanged();
}

QList<ProactiveInboxItem> ActivityProjectWorkspace::mergePendingOptimisticCaptures(const QList<ProactiveInboxItem>& items)
{
    if (m_model.m_pendingOptimisticCaptureByID.isEmpty())
        return items;
    const QSet<QString> listed = workspaceIDSet(items);
    QList<ProactiveInboxItem> pending;
    for (auto it = m_model.m_pendingOptimisticCaptureByID.begin(); it != m_model.m_pendingOptimisticCaptureByID.end();) {
        if (listed.contains(it.key())) {
            it = m_model.m_pendingOptimisticCaptureByID.erase(it);
        } else {
            pending.append(it.value());
            ++it;
        }
    }
    if (pending.isEmpty())
        return items;
    std::sort(pending.begin(), pending.end(), [](const ProactiveInboxItem& a, const ProactiveInboxItem& b) {
        if (a.ts != b.ts)
            return a.ts > b.ts;
        return a.id > b.id;
    });
    return pending + items;
}

QCoro::Task<ActivityProjectWorkspace::WorkspaceCapturesPage> ActivityProjectWorkspace::fetchWorkspaceCaptures(
    CancelToken token, QUrl baseURL, QString authToken, QString projectID, int offset)
{
    QueryItems query{{QStringLiteral("limit"), QString::number(workspacePageSize)},
                     {QStringLiteral("offset"), QString::number(std::max(offset, 0))}};
    if (!projectID.isEmpty())
        query.append({QStringLiteral("project_id"), projectID});
    QCoro::Task<BackendReply> sending = ActivityViewModel::sendActivityRequest(
        token, baseURL, authToken, QStringLiteral("captures"), query, "GET", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    WorkspaceCapturesPage failed;
    failed.fetchFailed = true;
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "fetchWorkspaceCaptures failed: %s", qUtf8Printable(reply.error.value_or(QString())));
        co_return failed;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "fetchWorkspaceCaptures failed: %s", qUtf8Printable(parseError.errorString()));
        co_return failed;
    }
    std::optional<bool> ok;
    WorkspaceCapturesPage page;
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue okValue = object.value(QStringLiteral("ok"));
        if (okValue.isBool())
            ok = okValue.toBool();
        if (const std::optional<QJsonArray> rows = objectOnlyArray(object.value(QStringLiteral("captures"))))
            page.items = parseInboxRows<ProactiveInboxItem>(*rows, parseWorkspaceCapture);
        page.hasMore = object.value(QStringLiteral("has_more")).toBool(false);
    }
    if (reply.isSuccess() && ok.value_or(true))
        co_return page;
    const char* okText = !ok ? "nil" : (*ok ? "true" : "false");
    qCCritical(lcActivityViewModel, "fetchWorkspaceCaptures HTTP %d ok=%s", *reply.status, okText);
    co_return failed;
}

namespace {

// One side list of the workspace (action cards or connections): empty on any failure.
QCoro::Task<QList<ProactiveInboxItem>> fetchWorkspaceSideList(CancelToken token, QUrl baseURL, QString authToken,
                                                              QString path, QString key, WorkspaceRowParser parse,
                                                              const char* name)
{
    const QueryItems query{{QStringLiteral("limit"), QString::number(ActivityProjectWorkspace::workspaceSideListLimit)}};
    QCoro::Task<BackendReply> sending =
        ActivityViewModel::sendActivityRequest(token, baseURL, authToken, path, query, "GET", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    QList<ProactiveInboxItem> none;
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "%s failed: %s", name, qUtf8Printable(reply.error.value_or(QString())));
        co_return none;
    }
    if (!reply.isSuccess()) {
        qCCritical(lcActivityViewModel, "%s HTTP %d", name, *reply.status);
        co_return none;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "%s failed: %s", name, qUtf8Printable(parseError.errorString()));
        co_return none;
    }
    if (!document.isObject()) {
        qCCritical(lcActivityViewModel, "%s HTTP %d", name, *reply.status);
        co_return none;
    }
    const std::optional<QJsonArray> rows = objectOnlyArray(document.object().value(key));
    if (!rows)
        co_return none;
    co_return parseInboxRows<ProactiveInboxItem>(*rows, parse);
}

} // namespace

QCoro::Task<QList<ProactiveInboxItem>> ActivityProjectWorkspace::fetchWorkspaceActionCards(CancelToken token, QUrl baseURL,
                                                                                           QString authToken)
{
    QCoro::Task<QList<ProactiveInboxItem>> fetching =
        fetchWorkspaceSideList(token, baseURL, authToken, QStringLiteral("action_cards"), QStringLiteral("cards"),
                               &parseActionCard, "fetchWorkspaceActionCards");
    QList<ProactiveInboxItem> cards = co_await token.task(std::move(fetching));
    co_return cards;
}

QCoro::Task<QList<ProactiveInboxItem>> ActivityProjectWorkspace::fetchWorkspaceConnections(CancelToken token, QUrl baseURL,
                                                                                           QString authToken)
{
    QCoro::Task<QList<ProactiveInboxItem>> fetching =
        fetchWorkspaceSideList(token, baseURL, authToken, QStringLiteral("connections"), QStringLiteral("connections"),
                               &parseConnection, "fetchWorkspaceConnections");
    QList<ProactiveInboxItem> connections = co_await token.task(std::move(fetching));
    co_return connections;
}

QCoro::Task<> ActivityProjectWorkspace::fetchPatternWorkspace(CancelToken token, QUrl baseURL, QString authToken,
                                                              QStringList projectIDs)
{
    const QPointer<ActivityViewModel> self = &m_model;
    const quint64 generation = ++m_patternWorkspaceLoadGeneration;
    const bool setLoading = m_model.m_projectWorkspaceItems.isEmpty();
    if (setLoading)
        m_projectWorkspaceLoading = true;
    m_projectWorkspaceError.reset();
    m_projectWorkspaceLoadMoreError.reset();
    emit m_model.projectWorkspaceStateChanged();
    // However the load ends (published, kept back, stale or cancelled) it clears the flag it set.
    const auto clearLoading = [self, setLoading] {
        if (self && setLoading && self->workspace()->m_projectWorkspaceLoading) {
            self->workspace()->m_projectWorkspaceLoading = false;
            emit self->projectWorkspaceStateChanged();
        }
    };
    const auto loadingReset = qScopeGuard(clearLoading);
    const auto isNewest = [self, generation] {
        return self && self->workspace()->m_patternWorkspaceLoadGeneration == generation;
    };

    // The side lists run beside the captures page on a token of their own, so a failed page can
    // cancel them without cancelling this load.
    CancelToken side;
    const CancelToken::HookId hook = token.onCancel([side] { side.cancel(); });
    const auto unhook = qScopeGuard([token, hook] { token.removeHook(hook); });
    QCoro::Task<WorkspaceCapturesPage> capturesTask = fetchWorkspaceCaptures(token, baseURL, authToken, QString(), 0);
    QCoro::Task<QList<ProactiveInboxItem>> cardsTask = fetchWorkspaceActionCards(side, baseURL, authToken);
    QCoro::Task<QList<ProactiveInboxItem>> connectionsTask = fetchWorkspaceConnections(side, baseURL, authToken);

    const WorkspaceCapturesPage page = co_await token.task(std::move(capturesTask));
    if (page.fetchFailed) {
        if (isNewest()) {
            if (!m_model.m_projectWorkspaceItems.isEmpty()) {
                qCCritical(lcActivityViewModel, "fetchPatternWorkspace: capture fetch failed; preserving %lld items",
                           static_cast<long long>(m_model.m_projectWorkspaceItems.size()));
            } else {
                m_projectWorkspaceError = QStringLiteral("Could not load notes.");
                emit m_model.projectWorkspaceStateChanged();
            }
        }
        side.cancel();
        try {
            co_await std::move(cardsTask);
        } catch (const TaskCancelled&) {
        }
        try {
            co_await std::move(connectionsTask);
        } catch (const TaskCancelled&) {
        }
        token.throwIfCancelled();
        co_return;
    }

    QHash<QString, int> offsets;
    QHash<QString, bool> hasMores;
    offsets.insert(QString(), int(page.items.size()));
    hasMores.insert(QString(), page.hasMore);

    QList<ProactiveInboxItem> combined = page.items;
    const QList<ProactiveInboxItem> cards = co_await token.task(std::move(cardsTask));
    const QList<ProactiveInboxItem> connections = co_await token.task(std::move(connectionsTask));
    combined += cards;
    combined += connections;

    for (const QString& entry : projectIDs) {
        const QString projectID = entry.trimmed();
        if (projectID.isEmpty())
            continue;
        QCoro::Task<WorkspaceCapturesPage> scoped = fetchWorkspaceCaptures(token, baseURL, authToken, projectID, 0);
        const WorkspaceCapturesPage projectPage = co_await token.task(std::move(scoped));
        if (projectPage.fetchFailed) {
            qCCritical(lcActivityViewModel, "fetchPatternWorkspace: scoped capture fetch failed for project %s",
                       qUtf8Printable(projectID));
            const auto listed = std::count_if(combined.cbegin(), combined.cend(), [&projectID](const ProactiveInboxItem& item) {
                return isProjectCapture(item, projectID);
            });
            offsets.insert(projectID, int(listed));
            hasMores.insert(projectID, false);
            continue;
        }
        combined.removeIf([&projectID](const ProactiveInboxItem& item) { return isProjectCapture(item, projectID); });
        combined += projectPage.items;
        offsets.insert(projectID, int(projectPage.items.size()));
        hasMores.insert(projectID, projectPage.hasMore);
    }

    if (!isNewest())
        co_return;
    // An empty answer is taken for a passing one, except from a store that was just replaced.
    if (combined.isEmpty() && !m_model.m_projectWorkspaceItems.isEmpty() && !m_storeReplaced) {
        qCInfo(lcActivityViewModel,
               "fetchPatternWorkspace: server returned empty results; preserving %lld existing items to prevent vault notes "
               "from vanishing",
               static_cast<long long>(m_model.m_projectWorkspaceItems.size()));
        co_return;
    }
    m_storeReplaced = false;
    m_loadMoreOffsetByScope = offsets;
    m_loadMoreHasMoreByScope = hasMores;
    ++m_loadMoreScopeRevision;
    emit m_model.projectWorkspaceStateChanged();
    m_model.setProjectWorkspaceItems(mergePendingOptimisticCaptures(combined));
}

void ActivityProjectWorkspace::storeReplaced()
{
    ++m_patternWorkspaceLoadGeneration;
    m_storeReplaced = true;
    // Notes known only from their creation belonged to the store that was replaced.
    m_model.m_pendingOptimisticCaptureByID.clear();
}

QCoro::Task<> ActivityProjectWorkspace::loadMoreWorkspaceCaptures(CancelToken token, QUrl baseURL, QString authToken,
                                                                  QString projectID)
{
    const QPointer<ActivityViewModel> self = &m_model;
    const QString key = workspaceScopeKey(projectID);
    if (!m_loadMoreHasMoreByScope.value(key, false) || m_projectWorkspaceLoadingMore)
        co_return;
    m_projectWorkspaceLoadingMore = true;
    m_projectWorkspaceLoadMoreError.reset();
    emit m_model.projectWorkspaceStateChanged();
    const auto clearLoadingMore = [self] {
        if (self && self->workspace()->m_projectWorkspaceLoadingMore) {
            self->workspace()->m_projectWorkspaceLoadingMore = false;
            emit self->projectWorkspaceStateChanged();
        }
    };
    const auto loadingMoreReset = qScopeGuard(clearLoadingMore);

    int offset = m_loadMoreOffsetByScope.value(key, 0);
    int attempts = 0;
    for (;;) {
        QCoro::Task<WorkspaceCapturesPage> fetching = fetchWorkspaceCaptures(token, baseURL, authToken, key, offset);
        const WorkspaceCapturesPage page = co_await token.task(std::move(fetching));
        if (!self)
            co_return;
        if (page.fetchFailed) {
            m_projectWorkspaceLoadMoreError = QStringLiteral("Could not load more notes.");
            qCCritical(lcActivityViewModel, "loadMoreWorkspaceCaptures fetch failed for scope %s", qUtf8Printable(key));
            emit m_model.projectWorkspaceStateChanged();
            co_return;
        }
        if (page.items.isEmpty()) {
            recordWorkspaceScopePage(key, offset, false);
            co_return;
        }
        const int nextOffset = offset + int(page.items.size());
        recordWorkspaceScopePage(key, nextOffset, page.hasMore);
        const QSet<QString> listed = workspaceIDSet(m_model.m_projectWorkspaceItems);
        QList<ProactiveInboxItem> fresh;
        for (const ProactiveInboxItem& item : page.items) {
            if (!listed.contains(item.id))
                fresh.append(item);
        }
        if (!fresh.isEmpty()) {
            m_model.setProjectWorkspaceItems(m_model.m_projectWorkspaceItems + fresh);
            co_return;
        }
        if (!page.hasMore)
            co_return;
        ++attempts;
        offset = nextOffset;
        if (attempts >= maxDuplicateOnlyPages) {
            recordWorkspaceScopePage(key, nextOffset, false);
            m_projectWorkspaceLoadMoreError = QStringLiteral("Could not load more notes.");
            qCCritical(lcActivityViewModel, "loadMoreWorkspaceCaptures: duplicate-only pages exhausted for scope %s",
                       qUtf8Printable(key));
            emit m_model.projectWorkspaceStateChanged();
            co_return;
        }
    }
}
