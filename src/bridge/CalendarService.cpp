#include "bridge/CalendarService.h"

#include "bridge/BridgeQuery.h"
#include "bridge/BridgeReplySlot.h"
#include "bridge/BridgeServer.h"
#include "bridge/MessagesBridge.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcCalendarService, "CalendarService")

namespace {

constexpr qsizetype kBridgeRouterBodyLimit = 8388608;

const QStringList& bridgeAllowedPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("/calendar/"), QStringLiteral("/reminders/"), QStringLiteral("/clipboard/"),
        QStringLiteral("/vision/"),   QStringLiteral("/contacts/"),  QStringLiteral("/messages/"),
        QStringLiteral("/health")};
    return prefixes;
}

BridgeResponse bridgeNotFound()
{
    return BridgeResponse::json("404 Not Found", R"({"success":false,"message":"Not found"})");
}

BridgeResponse bridgeBodyTooLarge()
{
    return BridgeResponse::json("413 Payload Too Large", R"({"success":false,"message":"Body too large"})");
}

// The body as UTF-8 text; empty when it is not valid UTF-8.
QString bridgeBodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QString BridgeAuthState::token() const
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

void BridgeAuthState::setToken(const QString& token)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
}

bool BridgeAuthState::accepts(const QString& headerToken) const
{
    const QString expected = token().trimmed();
    const QString given = headerToken.trimmed();
    if (expected.isEmpty() || given.isEmpty())
        return false;
    return constantTimeEquals(given, expected);
}

bool constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    const quint64 lengths = quint64(left.size()) ^ quint64(right.size());
    unsigned char difference = 0;
    for (int shift = 0; shift < 64; shift += 8)
        difference |= static_cast<unsigned char>(lengths >> shift);
    const qsizetype longest = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < longest; ++i) {
        const unsigned char x = i < left.size() ? static_cast<unsigned char>(left[i]) : 0;
        const unsigned char y = i < right.size() ? static_cast<unsigned char>(right[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

quint16 bridgeListeningPort()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("KAVO_BRIDGE_PORT", &ok);
    if (ok && fromEnvironment >= 0 && fromEnvironment <= 65535)
        return quint16(fromEnvironment);
    // Test processes run side by side: each takes a free port instead of the fixed one.
    if (qEnvironmentVariable("KAVO_TEST_HOST") == QLatin1String("1"))
        return 0;
    return 8324;
}

QString messagesDatabasePath()
{
    return qEnvironmentVariable("KAVO_MESSAGES_DB");
}

CalendarService::CalendarService() : CalendarService(bridgeListeningPort(), Deadlines{})
{
}

CalendarService::CalendarService(quint16 port, Deadlines deadlines, QObject* parent)
    : QObject(parent), m_deadlines(deadlines)
{
    BackendBridge::registerBridge(this);
    startListener(port);
}

CalendarService::~CalendarService()
{
    m_stopping = true;
    if (m_server)
        m_server->stop();
}

CalendarService& CalendarService::shared()
{
    // Lives for the whole process: the backend supervisor reads it until the very end of quitting.
    static CalendarService* instance = new CalendarService;
    return *instance;
}

void CalendarService::startListener(quint16 port)
{
    {
        QMutexLocker locker(&m_baseURLLock);
        m_baseURL.reset();
    }
    BridgeServer::Limits limits;
    limits.idleTimeout = m_deadlines.idleTimeout;
    limits.headDeadline = m_deadlines.headDeadline;
    m_server = std::make_unique<BridgeServer>([this](const HTTPRequest& request) { return routeRequest(request); },
                                              [this](const HTTPRequest& request) { return screenRequest(request); },
                                              limits);
    QString error;
    std::optional<quint16> bound = m_server->listen(port, &error);
    if (!bound && port != 0) {
        // Another program (another user's Kavo) holds the usual port; the backend is handed
        // whichever address we really listen on.
        qCInfo(lcCalendarService, "Port %u is taken (%s); the desktop bridge listens on a free port", unsigned(port),
               qPrintable(error));
        bound = m_server->listen(0, &error);
    }
    if (!bound) {
        qCCritical(lcCalendarService, "Could not start the desktop bridge: %s", qPrintable(error));
        return;
    }
    m_port = *bound;
    QMutexLocker locker(&m_baseURLLock);
    m_baseURL = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    qCInfo(lcCalendarService, "Desktop bridge listening at %s", qPrintable(*m_baseURL));
}

std::optional<QString> CalendarService::baseURL() const
{
    QMutexLocker locker(&m_baseURLLock);
    return m_baseURL;
}

std::optional<BridgeResponse> CalendarService::screenRequest(const HTTPRequest& request) const
{
    const QString& path = request.path;
    if (path.contains(QLatin1String("..")) || path.contains(QChar(u'\0')))
        return bridgeNotFound();
    const QStringList& prefixes = bridgeAllowedPrefixes();
    if (std::none_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return path.startsWith(prefix); }))
        return bridgeNotFound();
    if (!m_bridgeAuthState.accepts(request.header(QStringLiteral("x-auth-token"))))
        return BridgeResponse::json("401 Unauthorized", R"({"success":false,"message":"Unauthorized"})");
    return std::nullopt;
}

BridgeResponse CalendarService::routeRequest(const HTTPRequest& request)
{
    if (std::optional<BridgeResponse> refusal = screenRequest(request))
        return *refusal;

    const QString& path = request.path;
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const QByteArray internalError = R"({"error":"Internal error"})";
    const QByteArray contactsInternalError = R"({"success":false,"message":"Internal error"})";

    if (get && path == QLatin1String("/health"))
        return BridgeResponse::json("200 OK", R"({"success":true,"service":"macos_bridge"})");
    if (get && path == QLatin1String("/calendar/events")) {
        const int hours = BridgeQuery::hours(request.query);
        return handOffToGuiThread([this, hours] { return calendarEventsResponse(hours); }, internalError,
                                  m_deadlines.mainActorWait);
    }
    if (post && path == QLatin1String("/calendar/events")) {
        if (request.body.size() > kBridgeRouterBodyLimit)
            return bridgeBodyTooLarge();
        return handleCreateEvent(bridgeBodyText(request.body));
    }
    if (get && path == QLatin1String("/reminders/list")) {
        const BridgeQuery::ReminderListQuery query = BridgeQuery::reminderList(request.query);
        return handOffToGuiThread([this, query] { return fetchReminders(query.incompleteOnly, query.dueWithinHours); },
                                  internalError, m_deadlines.mainActorWait);
    }
    if (post && path == QLatin1String("/reminders/add")) {
        if (request.body.size() > kBridgeRouterBodyLimit)
            return bridgeBodyTooLarge();
        const QString body = bridgeBodyText(request.body);
        return handOffToGuiThread([this, body] { return addReminder(body); }, internalError, m_deadlines.mainActorWait);
    }
    if (get && path == QLatin1String("/clipboard/text"))
        return clipboardTextGet();
    if (post && path == QLatin1String("/clipboard/text")) {
        if (request.body.size() > kBridgeRouterBodyLimit)
            return bridgeBodyTooLarge();
        return clipboardTextSet(request.body);
    }
    if (get && path == QLatin1String("/clipboard/image"))
        return clipboardImageGet();
    if (post && path == QLatin1String("/clipboard/image"))
        return clipboardImageSet(request.body);
    if (post && path == QLatin1String("/clipboard/image/refresh"))
        return clipboardImageRefresh();
    if (post && path == QLatin1String("/vision/ocr"))
        return visionOCR(request.body);
    if (get && path == QLatin1String("/contacts/search")) {
        const BridgeQuery::ContactSearchQuery query = BridgeQuery::contactSearch(request.query);
        return handOffToGuiThread([this, query] { return searchContacts(query.q, query.limit); }, contactsInternalError,
                                  m_deadlines.mainActorWait);
    }
    if (get && path == QLatin1String("/contacts/handle")) {
        const BridgeQuery::ContactHandleQuery query = BridgeQuery::contactHandle(request.query);
        return handOffToGuiThread([this, query] { return contactHandle(query.id, query.channel); },
                                  contactsInternalError, m_deadlines.mainActorWait);
    }
    if (get && path == QLatin1String("/messages/access"))
        return jsonReply(MessagesBridge::checkAccess(messagesDatabasePath()));
    if (get && path == QLatin1String("/messages/max_rowid"))
        return jsonReply(MessagesBridge::maxRowID(messagesDatabasePath()));
    if (get && path == QLatin1String("/messages/self_candidates"))
        return jsonReply(MessagesBridge::selfCandidates(10, messagesDatabasePath()));
    if (get && path == QLatin1String("/messages/poll")) {
        const BridgeQuery::MessagesPollQuery query = BridgeQuery::messagesPoll(request.query);
        return jsonReply(MessagesBridge::poll(query.afterRowID, query.selfHandles, query.limit, messagesDatabasePath()));
    }
    if (post && path == QLatin1String("/messages/send")) {
        if (request.body.size() > kBridgeRouterBodyLimit)
            return bridgeBodyTooLarge();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return BridgeResponse::json("400 Bad Request", R"({"ok":false,"status":"bad_json","message":"Invalid JSON"})");
        const QJsonObject object = document.object();
        return jsonReply(MessagesBridge::send(object.value(QLatin1String("handle")).toString(),
                                              object.value(QLatin1String("text")).toString()));
    }
    return bridgeNotFound();
}

BridgeResponse CalendarService::jsonReply(const QVariantMap& result)
{
    const QJsonObject object = QJsonObject::fromVariantMap(result);
    if (object.size() != result.size())
        return BridgeResponse::json("500 Internal Server Error", R"({"ok":false,"message":"encode failed"})");
    return BridgeResponse::json("200 OK", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool CalendarService::hasRouteWorkRunning() const
{
    return std::any_of(m_routeTasks.begin(), m_routeTasks.end(), [](const OwnedTask& task) { return task.isRunning(); });
}

void CalendarService::startRouteTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_routeTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_routeTasks.emplace_back();
    m_routeTasks.back().start(std::move(body));
}

BridgeResponse CalendarService::waitForSlot(const std::shared_ptr<BridgeReplySlot>& slot, std::chrono::milliseconds wait)
{
    // Waits in slices, so a server that is being torn down stops waiting at once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!m_stopping) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (slot->done.tryAcquire(1, int(std::min<qint64>(left.count(), 100))))
            break;
    }
    if (std::optional<BridgeResponse> reply = slot->close())
        return *reply;
    return BridgeResponse{};
}

BridgeResponse CalendarService::handOffToGuiThread(std::function<QCoro::Task<RouteResult>()> operation,
                                                   const QByteArray& defaultBody, std::chrono::milliseconds wait)
{
    auto slot = std::make_shared<BridgeReplySlot>();
    QMetaObject::invokeMethod(
        this,
        [this, slot, operation] {
            startRouteTask([slot, operation](CancelToken token) -> QCoro::Task<> {
                QCoro::Task<RouteResult> running = operation();
                const RouteResult result = co_await token.task(std::move(running));
                slot->store(BridgeResponse::json(result.status, result.body));
                slot->done.release();
            });
        },
        Qt::QueuedConnection);
    BridgeResponse reply = waitForSlot(slot, wait);
    if (reply.status.isEmpty())
        return BridgeResponse::json("500 Internal Server Error", defaultBody);
    return reply;
}

BridgeResponse CalendarService::handleCreateEvent(const QString& body)
{
    auto slot = std::make_shared<BridgeReplySlot>();
    QPointer<CalendarService> self(this);
    QMetaObject::invokeMethod(
        this,
        [this, slot, body] {
            startRouteTask([this, slot, body](CancelToken token) -> QCoro::Task<> {
                std::function<bool()> hasGivenUp = [slot] { return slot->hasGivenUp(); };
                QCoro::Task<RouteResult> creating = createEvent(body, hasGivenUp);
                const RouteResult result = co_await token.task(std::move(creating));
                // Completion: a success that comes after the handler gave up is undone.
                if (!slot->store(BridgeResponse::json(result.status, result.body)))
                    rollBackTimedOutCreate(result);
                slot->done.release();
            });
        },
        Qt::QueuedConnection);
    BridgeResponse reply = waitForSlot(slot, m_deadlines.createWait);
    if (!reply.status.isEmpty())
        return reply;
    return BridgeResponse::json(
        "504 Gateway Timeout",
        R"({"success":false,"message":"Calendar create timed out. If a permission prompt appeared, grant access and retry."})");
}
