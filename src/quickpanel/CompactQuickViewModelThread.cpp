#include "quickpanel/CompactQuickViewModel.h"

#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "platform/JsonMembers.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <utility>

namespace {

constexpr std::chrono::milliseconds kQuickFolderTimeout{30000};
constexpr int kQuickFilingAttempts = 6;

QString newQuickThreadID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

bool CompactQuickViewModel::isQuickThreadIdle() const
{
    const double stamp = UserDefaults::standard().doubleValue(lastContactKey);
    return stamp > 0 && now() - stamp >= quickIdleSeconds;
}

void CompactQuickViewModel::ensureQuickThread()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (storedQuickThreadID().trimmed().isEmpty()) {
        defaults.setValue(threadIDKey, newQuickThreadID());
        defaults.setValue(lastContactKey, now());
        touch();
        return;
    }
    if (std::exchange(m_quickThreadErased, false)) {
        startNewQuickThread();
        return;
    }
    rotateIfIdle();
}

void CompactQuickViewModel::rotateIfIdle()
{
    // A send in flight or a reply still running keeps its thread, however quiet it has been.
    if (m_isSending || m_agentRunActive)
        return;
    if (isQuickThreadIdle())
        startNewQuickThread();
}

void CompactQuickViewModel::startNewQuickThread()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(threadIDKey, newQuickThreadID());
    defaults.setValue(lastContactKey, now());
    m_lastOrganizedQuickThreadID.clear();
    m_messages.clear();
    m_connectionStatus.clear();
    m_activityStatus.clear();
    m_captureNotice.clear();
    resetRunState();
    restartQuickStream();
    touch();
}

void CompactQuickViewModel::touchQuickLastContact()
{
    UserDefaults::standard().setValue(lastContactKey, now());
}

void CompactQuickViewModel::startQuickThreadRotation()
{
    if (m_rotationTask.isRunning())
        return;
    m_rotationTask.start([this](CancelToken token) { return runRotationLoop(token); });
}

QCoro::Task<> CompactQuickViewModel::runRotationLoop(CancelToken token)
{
    for (;;) {
        co_await token.sleep(m_timing.rotationPeriod);
        rotateIfIdle();
    }
}

void CompactQuickViewModel::organizeQuickThreadIfNeeded()
{
    const QString id = currentQuickThreadID().trimmed();
    if (id.isEmpty() || id == m_lastOrganizedQuickThreadID || m_organizationRunning)
        return;
    m_organizationRunning = true;
    m_quickOrganizationTask.start([this, id](CancelToken token) -> QCoro::Task<> {
        co_await token.task(organizeQuickThread(token, id));
        m_organizationRunning = false;
    });
}

QCoro::Task<> CompactQuickViewModel::organizeQuickThread(CancelToken token, QString threadID)
{
    if (!hasBackendURL())
        co_return;
    const std::optional<QString> folderID = co_await token.task(resolveQuickFolderID(token));
    if (!folderID || folderID->isEmpty())
        co_return;
    for (int attempt = 0; attempt < kQuickFilingAttempts; ++attempt) {
        const std::optional<BackendConnection> connection = currentConnection();
        if (!connection)
            co_return;
        const std::optional<QUrl> conversation = backendURLForID(QStringLiteral("conversations"), threadID,
                                                                 std::optional<QUrl>(connection->baseURL));
        if (!conversation)
            co_return;
        BackendRequest request =
            makeBackendRequest(*connection, appendingPathSegment(*conversation, QStringLiteral("organize")), "PATCH");
        request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("folder_id"), *folderID}}).toJson(QJsonDocument::Compact);
        request.timeout = kQuickFolderTimeout;
        const BackendReply reply = co_await token.task(callBackend(token, request));
        if (reply.isSuccess()) {
            m_lastOrganizedQuickThreadID = threadID;
            Notifications::post(KavoNotification::conversationsShouldReload);
            co_return;
        }
        const bool retry = reply.status == 404 || !reply.status;
        if (!retry || attempt == kQuickFilingAttempts - 1)
            co_return;
        co_await token.sleep(m_timing.filingRetryStep * (attempt + 1));
    }
}

QCoro::Task<std::optional<QString>> CompactQuickViewModel::resolveQuickFolderID(CancelToken token)
{
    if (m_folderResolveRunning) {
        co_await token.signal(this, &CompactQuickViewModel::quickFolderResolved);
        const std::optional<QString> shared = m_folderResolveResult;
        co_return shared;
    }
    m_folderResolveRunning = true;
    m_folderResolveResult.reset();
    m_quickFolderResolveTask.start([this](CancelToken resolveToken) -> QCoro::Task<> {
        const std::optional<QString> found = co_await resolveToken.task(fetchOrCreateQuickFolderID(resolveToken));
        m_folderResolveResult = found;
        m_folderResolveRunning = false;
        emit quickFolderResolved();
    });
    if (m_folderResolveRunning)
        co_await token.signal(this, &CompactQuickViewModel::quickFolderResolved);
    const std::optional<QString> result = m_folderResolveResult;
    co_return result;
}

QCoro::Task<std::optional<QString>> CompactQuickViewModel::fetchOrCreateQuickFolderID(CancelToken token)
{
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection)
        co_return std::nullopt;
    BackendRequest list =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("conversations/folders")));
    list.timeout = kQuickFolderTimeout;
    const BackendReply listed = co_await token.task(callBackend(token, list));
    std::optional<QJsonValue> json;
    if (listed.isSuccess())
        json = listed.json();
    if (!json || !json->isArray())
        co_return std::nullopt;
    const QJsonArray folders = json->toArray();
    for (const QJsonValue& folder : folders) {
        if (!folder.isObject())
            co_return std::nullopt;
    }
    UserDefaults& defaults = UserDefaults::standard();
    const QString remembered = defaults.stringValue(folderIDKey);
    for (const QJsonValue& folder : folders) {
        const QJsonValue id = folder.toObject().value(QStringLiteral("id"));
        QString idText = id.toVariant().toString();
        if (id.isString())
            idText = id.toString();
        if (idText.trimmed() == remembered) {
            if (id.isString()) {
                defaults.setValue(folderIDKey, id.toString());
                const QString found = id.toString();
                co_return found;
            }
            break;
        }
    }
    for (const QJsonValue& folder : folders) {
        const QJsonObject object = folder.toObject();
        const QString name = object.value(QStringLiteral("name")).toVariant().toString().trimmed();
        if (name.compare(quickFolderName, Qt::CaseInsensitive) != 0)
            continue;
        const QJsonValue id = object.value(QStringLiteral("id"));
        if (id.isString()) {
            defaults.setValue(folderIDKey, id.toString());
            const QString found = id.toString();
            co_return found;
        }
        break;
    }
    BackendRequest create =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("conversations/folders")), "POST");
    create.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("name"), quickFolderName}}).toJson(QJsonDocument::Compact);
    create.timeout = kQuickFolderTimeout;
    const BackendReply created = co_await token.task(callBackend(token, create));
    QString id;
    if (created.isSuccess()) {
        if (const std::optional<QJsonObject> object = jsonObjectOf(created.data.value_or(QByteArray())))
            id = stringMember(*object, QStringLiteral("id"));
    }
    if (id.isEmpty())
        co_return std::nullopt;
    defaults.setValue(folderIDKey, id);
    Notifications::post(KavoNotification::conversationsShouldReload);
    co_return id;
}
