#include "activity/ActivityViewModel.h"

#include "activity/InboxRowParsers.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>


KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

// Why a reply gave no usable body, for the log.
QString inboxFailureDescription(const BackendReply& reply)
{
    if (!reply.status)
        return reply.error.value_or(QStringLiteral("no reply"));
    return QStringLiteral("HTTP ") + QString::number(*reply.status);
}

// The JSON of a successful reply, or nothing (with the reason) for a failed or unreadable one.
struct InboxReplyJSON
{
    std::optional<QJsonDocument> document;
    QString failure;
};

InboxReplyJSON inboxReplyJSON(const BackendReply& reply)
{
    InboxReplyJSON result;
    if (!reply.isSuccess()) {
        result.failure = inboxFailureDescription(reply);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.failure = parseError.errorString();
        return result;
    }
    result.document = document;
    return result;
}

QJsonObject inboxIDsBody(const QStringList& ids)
{
    return QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
}

} // namespace

QString ActivityViewModel::backlogDrainedKey(const QUrl& baseURL, const QString& backendID)
{
    if (!backendID.trimmed().isEmpty())
        return QString::fromLatin1(backlogDrainedKeyPrefix) + backendID.trimmed();
    // The port changes with every launch; without an id the host is what stays.
    QUrl stable = baseURL;
    stable.setPort(-1);
    stable.setPath(QString());
    return QString::fromLatin1(backlogDrainedKeyPrefix) + stable.toString(QUrl::FullyEncoded);
}

void ActivityViewModel::setInboxItems(QList<ProactiveInboxItem> items)
{
    if (items == m_inboxItems)
        return;
    m_inboxItems = std::move(items);
    emit inboxItemsChanged();
}

void ActivityViewModel::setInboxLoading(bool loading)
{
    if (m_inboxLoading == loading)
        return;
    m_inboxLoading = loading;
    emit inboxLoadingChanged(loading);
}

void ActivityViewModel::setInboxError(const std::optional<QString>& error)
{
    if (m_inboxError == error)
        return;
    m_inboxError = error;
    emit inboxErrorChanged();
}

void ActivityViewModel::replaceInboxKind(const QString& itemType, const QList<ProactiveInboxItem>& items)
{
    QList<ProactiveInboxItem> next;
    next.reserve(m_inboxItems.size() + items.size());
    for (const ProactiveInboxItem& item : m_inboxItems) {
        if (item.itemType != itemType)
            next.append(item);
    }
    next.append(items);
    setInboxItems(std::move(next));
}

void ActivityViewModel::removeInboxItems(const QString& itemID)
{
    QList<ProactiveInboxItem> next = m_inboxItems;
    next.removeIf([&itemID](const ProactiveInboxItem& item) { return item.id == itemID; });
    setInboxItems(std::move(next));
}

void ActivityViewModel::appendProactiveRecentItem(const ActivityItem& item)
{
    // Ids stay unique in the recent list: a second copy replaces the first.
    for (qsizetype i = m_recentItems.size() - 1; i >= 0; --i) {
        if (m_recentItems.at(i).id == item.id) {
            m_recentItems.removeAt(i);
            m_recentKeys.removeAt(i);
        }
    }
    m_recentItems.append(item);
    m_recentKeys.append(activeItemKey(item));
    trimRecentItems();
}

// --- polling loop ----------------------------------------------------------------------------

QCoro::Task<> ActivityViewModel::runInboxPolling(CancelToken token)
{
    co_await token.sleep(m_timings.firstInboxCycleDelay);
    for (;;) {
        token.throwIfCancelled();
        // Read at every cycle: a restarted backend has a new address and token.
        const std::optional<Connection> connection = currentConnection();
        if (connection) {
            QCoro::Task<> poll = pollProactive(token, connection->baseURL, connection->authToken);
            co_await token.task(std::move(poll));
            QCoro::Task<> load = loadInbox(token, connection->baseURL, connection->authToken);
            co_await token.task(std::move(load));
        }
        co_await token.sleep(m_timings.inboxCycleInterval);
    }
}

// --- proactive poll --------------------------------------------------------------------------

QCoro::Task<> ActivityViewModel::pollProactive(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/pending"), {}, "GET", std::nullopt);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    const InboxReplyJSON parsed = inboxReplyJSON(reply);
    if (!parsed.document) {
        qCCritical(lcActivityViewModel, "Proactive polling error: %s", qUtf8Printable(Log::privateValue(parsed.failure)));
        co_return;
    }
    const std::optional<QJsonArray> entries = objectOnlyArray(parsed.document->object().value(QStringLiteral("entries")));
    if (!entries) {
        qCCritical(lcActivityViewModel, "Proactive poll parse failed: unexpected JSON shape");
        co_return;
    }
    const QString backendID = stringMember(parsed.document->object(), QStringLiteral("backend_id"));
    const QString flagKey = backlogDrainedKey(baseURL, backendID);
    const bool drained = UserDefaults::standard().boolValue(flagKey, false);
    if (entries->isEmpty()) {
        if (!drained)
            UserDefaults::standard().setValue(flagKey, true);
        co_return;
    }

    QList<ActivityItem> newItems;
    QStringList newIDs;
    for (const QJsonValue& element : *entries) {
        const QJsonObject entry = element.toObject();
        const QJsonValue idValue = entry.value(QStringLiteral("id"));
        // Without its own id an entry could never be marked notified: it would come back forever.
        if (!idValue.isString() || idValue.toString().isEmpty())
            continue;
        const QString id = idValue.toString();
        if (m_seenProactiveIDs.contains(id) || newIDs.contains(id))
            continue;
        const QString text = stringMember(entry, QStringLiteral("content")).trimmed();
        if (text.isEmpty())
            continue;
        ActivityItem item;
        item.id = QStringLiteral("proactive_") + id;
        item.source = QStringLiteral("proactive");
        item.state = QStringLiteral("completed");
        item.summary = text;
        item.jobID = item.id;
        item.seq = 0;
        item.tsMs = m_clock();
        item.timestamp = QDateTime::fromMSecsSinceEpoch(item.tsMs, QTimeZone::utc());
        newItems.append(item);
        newIDs.append(id);
    }
    if (newIDs.isEmpty())
        co_return;

    QCoro::Task<bool> marking = markProactiveNotified(token, baseURL, authToken, newIDs);
    const bool marked = co_await token.task(std::move(marking));
    if (!self || !marked)
        co_return;
    qsizetype firstShown = 0;
    if (!drained) {
        // A backend's first backlog: only its latest few become activity.
        UserDefaults::standard().setValue(flagKey, true);
        firstShown = std::max<qsizetype>(0, newItems.size() - initialProactiveDisplayLimit);
    }
    for (qsizetype i = firstShown; i < newItems.size(); ++i)
        appendProactiveRecentItem(newItems.at(i));
    if (firstShown < newItems.size())
        emit recentItemsChanged();
    for (const QString& id : newIDs)
        m_seenProactiveIDs.insert(id);
}

QCoro::Task<bool> ActivityViewModel::markProactiveNotified(CancelToken token, QUrl baseURL, QString authToken, QStringList ids)
{
    const QJsonObject body = inboxIDsBody(ids);
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/mark_notified"), {}, "POST", body);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        qCCritical(lcActivityViewModel, "Proactive mark_notified error: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
    co_return reply.isSuccess();
}

QCoro::Task<bool> ActivityViewModel::markProactiveProcessed(CancelToken token, QUrl baseURL, QString authToken, QStringList ids)
{
    const QJsonObject body = inboxIDsBody(ids);
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/mark_processed"), {}, "POST", body);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        qCCritical(lcActivityViewModel, "Proactive mark_processed error: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
    co_return reply.isSuccess();
}

// --- inbox load ------------------------------------------------------------------------------

QCoro::Task<> ActivityViewModel::loadInbox(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = this;
    setInboxLoading(true);
    setInboxError(std::nullopt);
    // However the load ends: one whose task is cancelled still clears the flag.
    const auto clearLoading = [self] {
        if (self)
            self->setInboxLoading(false);
    };
    const auto loadingReset = qScopeGuard(clearLoading);

    QCoro::Task<> projects = fetchCaptureProjects(token, baseURL, authToken);
    co_await token.task(std::move(projects));
    if (!self)
        co_return;

    const QueryItems pendingQuery{{QStringLiteral("include_notified"), QStringLiteral("true")}};
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/pending"), pendingQuery, "GET", std::nullopt);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    const InboxReplyJSON parsed = inboxReplyJSON(reply);
    if (!parsed.document) {
        setInboxError(QStringLiteral("Could not load inbox."));
        qCCritical(lcActivityViewModel, "Inbox polling error: %s", qUtf8Printable(Log::privateValue(parsed.failure)));
        co_return;
    }
    QList<ProactiveInboxItem> proactive;
    if (const std::optional<QJsonArray> entries = objectOnlyArray(parsed.document->object().value(QStringLiteral("entries")))) {
        proactive = parseInboxRows<ProactiveInboxItem>(*entries, parseProactiveEntry);
    } else {
        setInboxError(QStringLiteral("Could not parse inbox response."));
        qCCritical(lcActivityViewModel, "Inbox parse failed: unexpected JSON shape");
        for (const ProactiveInboxItem& item : m_inboxItems) {
            if (item.itemType == QLatin1String("proactive"))
                proactive.append(item);
        }
    }
    replaceInboxKind(QStringLiteral("proactive"), proactive);

    QCoro::Task<std::optional<QList<ProactiveInboxItem>>> capturesTask = fetchInboxCaptures(token, baseURL, authToken);
    const std::optional<QList<ProactiveInboxItem>> captures = co_await token.task(std::move(capturesTask));
    if (!self)
        co_return;
    QCoro::Task<std::optional<QList<ProactiveInboxItem>>> cardsTask = fetchSuggestedActionCards(token, baseURL, authToken);
    const std::optional<QList<ProactiveInboxItem>> cards = co_await token.task(std::move(cardsTask));
    if (!self)
        co_return;
    // A kind whose request failed keeps what it showed.
    if (captures)
        replaceInboxKind(QStringLiteral("capture"), *captures);
    if (cards)
        replaceInboxKind(QStringLiteral("action_card"), *cards);
}

QCoro::Task<> ActivityViewModel::fetchCaptureProjects(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<BackendReply> sending = sendActivityRequest(token, baseURL, authToken, QStringLiteral("capture_projects"), {},
                                                            "GET", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    const InboxReplyJSON parsed = inboxReplyJSON(reply);
    if (!parsed.document) {
        qCCritical(lcActivityViewModel, "Capture projects polling error: %s", qUtf8Printable(Log::privateValue(parsed.failure)));
        co_return;
    }
    const std::optional<QJsonArray> rows = objectOnlyArray(parsed.document->object().value(QStringLiteral("projects")));
    if (!rows) {
        qCCritical(lcActivityViewModel, "Capture projects: unexpected JSON shape");
        co_return;
    }
    QList<CaptureProject> projects = parseInboxRows<CaptureProject>(*rows, parseCaptureProject);
    if (projects == m_captureProjects)
        co_return;
    m_captureProjects = std::move(projects);
    emit captureProjectsChanged();
}

QCoro::Task<std::optional<QList<ProactiveInboxItem>>> ActivityViewModel::fetchInboxCaptures(CancelToken token, QUrl baseURL,
                                                                                           QString authToken)
{
    const QueryItems query{{QStringLiteral("status"), QStringLiteral("inbox")},
                           {QStringLiteral("triage_state"), QStringLiteral("inbox")},
                           {QStringLiteral("unfiled"), QStringLiteral("true")},
                           {QStringLiteral("limit"), QStringLiteral("20")}};
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("captures"), query, "GET", std::nullopt);
    const BackendReply reply = co_await token.task(std::move(sending));
    const InboxReplyJSON parsed = inboxReplyJSON(reply);
    if (!parsed.document) {
        qCCritical(lcActivityViewModel, "Capture inbox polling error: %s", qUtf8Printable(Log::privateValue(parsed.failure)));
        co_return std::nullopt;
    }
    const std::optional<QJsonArray> rows = objectOnlyArray(parsed.document->object().value(QStringLiteral("captures")));
    if (!rows)
        co_return QList<ProactiveInboxItem>();
    co_return parseInboxRows<ProactiveInboxItem>(*rows, parseInboxCapture);
}

QCoro::Task<std::optional<QList<ProactiveInboxItem>>> ActivityViewModel::fetchSuggestedActionCards(CancelToken token,
                                                                                                  QUrl baseURL,
                                                                                                  QString authToken)
{
    const QueryItems query{{QStringLiteral("state"), QStringLiteral("suggested")}, {QStringLiteral("limit"), QStringLiteral("20")}};
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("action_cards"), query, "GET", std::nullopt);
    const BackendReply reply = co_await token.task(std::move(sending));
    const InboxReplyJSON parsed = inboxReplyJSON(reply);
    if (!parsed.document) {
        qCCritical(lcActivityViewModel, "Action card polling error: %s", qUtf8Printable(Log::privateValue(parsed.failure)));
        co_return std::nullopt;
    }
    const std::optional<QJsonArray> rows = objectOnlyArray(parsed.document->object().value(QStringLiteral("cards")));
    if (!rows)
        co_return QList<ProactiveInboxItem>();
    co_return parseInboxRows<ProactiveInboxItem>(*rows, parseActionCard);
}
