#include "window/NotificationManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "platform/DesktopNotifications.h"
#include "platform/Log.h"
#include "platform/Notifications.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <QWindow>

#include <chrono>

KAVO_LOGGING_CATEGORY(lcNotificationManager, "NotificationManager")

namespace {

constexpr std::chrono::milliseconds kMeshAnswerTimeout{10000};

void logMeshRequestNotAllowed()
{
    qCWarning(lcNotificationManager, "A mesh connection request changed or went away before it was allowed; not allowing it");
}

const QString kDigestPrefix = QStringLiteral("knowledge.digest.");
const QString kMeshPrefix = QStringLiteral("mesh.");

// Notifications come as banners with sound, also while the application is in front.
QVariantMap notificationHints(const QString& category)
{
    QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                      {QStringLiteral("desktop-entry"), QStringLiteral("kavo")}};
    if (!category.isEmpty())
        hints.insert(QStringLiteral("x-kavo-category"), category);
    return hints;
}

// Action pairs (key, label) of a category; the click on the notification itself comes first.
QStringList notificationActions(const QString& category)
{
    if (category == NotificationManager::meshCategoryID)
        return {NotificationManager::defaultActionID, QString(), NotificationManager::allowActionID, QStringLiteral("Allow"),
                NotificationManager::denyActionID, QStringLiteral("Deny")};
    if (category == NotificationManager::meshUnverifiedCategoryID)
        return {NotificationManager::defaultActionID, QString(), NotificationManager::denyActionID, QStringLiteral("Deny")};
    if (category == NotificationManager::knowledgeDigestCategoryID)
        return {NotificationManager::defaultActionID, QString(), NotificationManager::openKnowledgeActionID,
                QStringLiteral("Open Knowledge")};
    return {};
}

void activateFirstWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            window->raise();
            window->requestActivate();
            return;
        }
    }
}

} // namespace

const QString NotificationManager::defaultActionID = DesktopNotifications::defaultActionKey;

NotificationManager::NotificationManager(DesktopNotifications* service, QObject* parent)
    : QObject(parent)
    , isApplicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , activateApplication(activateFirstWindow)
    , m_service(service)
{
    if (service) {
        connect(service, &DesktopNotifications::actionInvoked, this, &NotificationManager::onActionInvoked);
        connect(service, &DesktopNotifications::notificationClosed, this,
                [this](uint serverID, uint) { onNotificationClosed(serverID); });
    }
}

NotificationManager& NotificationManager::shared()
{
    static NotificationManager* instance = new NotificationManager(&DesktopNotifications::shared());
    return *instance;
}

void NotificationManager::configure()
{
    m_tasks.launch([this](CancelToken token) -> QCoro::Task<> {
        bool available = false;
        if (m_service)
            available = co_await token.task(m_service->isServiceAvailable(token));
        m_authorized = available;
        emit configured(available);
    });
}

QString NotificationManager::knowledgeDigestBody(const QString& label, bool libraryReady)
{
    const QString quoted = QStringLiteral("\u201C") + label + QStringLiteral("\u201D");
    if (libraryReady)
        return quoted + QStringLiteral(" is ready to search in Knowledge Library.");
    return quoted + QStringLiteral(" was added to your library. Kavo is finishing search setup in the background.");
}

void NotificationManager::postIfInactive(const QString& title, const QString& body)
{
    if (!m_authorized || isApplicationActive())
        return;
    post(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title, body, QString(), {});
}

void NotificationManager::postKnowledgeDigestComplete(const QString& slug, const QString& label, bool libraryReady,
                                                      bool knowledgeInFront)
{
    if (!m_authorized)
        return;
    if (isApplicationActive() && knowledgeInFront)
        return;
    const QString trimmed = slug.trimmed();
    if (trimmed.isEmpty())
        return;
    post(kDigestPrefix + trimmed, QStringLiteral("Knowledge digest complete"), knowledgeDigestBody(label, libraryReady),
         knowledgeDigestCategoryID, {{QStringLiteral("slug"), trimmed}});
}

void NotificationManager::postMeshConnectionRequest(const QString& requestID, const QString& hostName,
                                                    const QString& fingerprint, BackendEndpoint* backend)
{
    if (!m_authorized || !backend)
        return;
    if (!baseURLOf(backend))
        return;
    const QString identifier = kMeshPrefix + requestID;
    const QString trimmedFingerprint = fingerprint.trimmed();
    m_meshRequestMap.insert(identifier, MeshRequestRecord{requestID, trimmedFingerprint, backend});
    // A host name alone can be anyone's: the fingerprint is what the user compares before allowing.
    QString body = QStringLiteral("Kavo on ") + hostName + QStringLiteral(" wants to connect.");
    if (trimmedFingerprint.isEmpty())
        body += QStringLiteral("\nIt gives no fingerprint: review it in Settings → Mesh before allowing it.");
    else
        body += QStringLiteral("\nFingerprint: ") + trimmedFingerprint;
    post(identifier, QStringLiteral("Mesh connection request"), body,
         trimmedFingerprint.isEmpty() ? meshUnverifiedCategoryID : meshCategoryID, {{QStringLiteral("request_id"), requestID}});
}

void NotificationManager::postMeshFileOffer(const QString& sender, const QString& transferID)
{
    if (!m_authorized)
        return;
    post(QStringLiteral("mesh.ft.") + transferID, QStringLiteral("Mesh file offer"),
         sender + QStringLiteral(" sent encrypted files. Open Kavo to accept or decline."), QString(), {});
}

void NotificationManager::post(const QString& identifier, const QString& title, const QString& body, const QString& category,
                               const QVariantMap& userInfo)
{
    const QStringList actions = notificationActions(category);
    QVariantMap info = userInfo;
    info.insert(QStringLiteral("x-kavo-category"), category);
    m_tasks.launch([this, identifier, title, body, actions, info](CancelToken token) {
        return deliver(token, identifier, title, body, actions, info);
    });
}

QCoro::Task<> NotificationManager::deliver(CancelToken token, QString identifier, QString title, QString body, QStringList actions,
                                           QVariantMap userInfo)
{
    if (!m_service)
        co_return;
    const QString category = userInfo.take(QStringLiteral("x-kavo-category")).toString();
    // A second notification with the same identifier takes the first one's place.
    const uint replaces = m_serverIDs.value(identifier, 0);
    const QVariantMap hints = notificationHints(category);
    const std::optional<uint> serverID = co_await token.task(m_service->notify(token, replaces, title, body, actions, hints));
    if (!serverID)
        co_return;
    if (replaces != 0 && replaces != *serverID)
        m_posted.remove(replaces);
    m_serverIDs.insert(identifier, *serverID);
    m_posted.insert(*serverID, PostedNotification{identifier, userInfo});
    emit posted(identifier);
}

void NotificationManager::onActionInvoked(uint serverID, const QString& actionKey)
{
    const auto found = m_posted.constFind(serverID);
    if (found == m_posted.constEnd())
        return;
    const PostedNotification notification = *found;
    m_tasks.launch([this, notification, actionKey](CancelToken token) {
        return handleResponse(token, notification.identifier, actionKey, notification.userInfo);
    });
}

QCoro::Task<bool> NotificationManager::isStillPendingFrom(CancelToken token, MeshRequestRecord record)
{
    // Allowed only while the backend as it is now still holds the request with the fingerprint shown.
    if (record.fingerprint.isEmpty())
        co_return false;
    const QString path = QStringLiteral("mesh/peers/pending");
    const std::optional<QJsonValue> listing =
        co_await token.task(requestBackendJSON(token, record.backend, sharedLoopbackSession(), path));
    const QJsonArray pending = listing ? listing->toObject().value(QStringLiteral("pending")).toArray() : QJsonArray();
    for (const QJsonValue& entry : pending) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("request_id")).toString() == record.requestID)
            co_return request.value(QStringLiteral("fingerprint")).toString() == record.fingerprint;
    }
    co_return false;
}

void NotificationManager::onNotificationClosed(uint serverID)
{
    // A dismissed connection request keeps its record; only the service's id is forgotten.
    const auto found = m_posted.constFind(serverID);
    if (found == m_posted.constEnd())
        return;
    if (m_serverIDs.value(found->identifier) == serverID)
        m_serverIDs.remove(found->identifier);
    m_posted.erase(found);
}

QCoro::Task<> NotificationManager::handleResponse(CancelToken token, QString identifier, QString actionID, QVariantMap userInfo)
{
    if (identifier.startsWith(kDigestPrefix)) {
        QString slug;
        if (userInfo.value(QStringLiteral("slug")).typeId() == QMetaType::QString)
            slug = userInfo.value(QStringLiteral("slug")).toString().trimmed();
        if (slug.isEmpty())
            slug = identifier.mid(kDigestPrefix.size()).trimmed();
        if (!slug.isEmpty()) {
            if (activateApplication)
                activateApplication();
            Notifications::post(KavoNotification::openKnowledgeLibrary, {{QStringLiteral("slug"), slug}});
        }
        emit responseHandled(identifier);
        co_return;
    }
    const auto found = m_meshRequestMap.constFind(identifier);
    if (found == m_meshRequestMap.constEnd()) {
        emit responseHandled(identifier);
        co_return;
    }
    const MeshRequestRecord record = *found;
    m_meshRequestMap.erase(found);
    bool allow = actionID == allowActionID;
    if (allow) {
        allow = co_await token.task(isStillPendingFrom(token, record));
        if (!allow)
            logMeshRequestNotAllowed();
    }
    const QString answer = allow ? QStringLiteral("allow") : QStringLiteral("deny");
    const QString path = QStringLiteral("mesh/peers/pending/") + pathIDOrInvalid(record.requestID);
    const QJsonObject body{{QStringLiteral("action"), answer}};
    const QByteArray method = "POST";
    co_await token.task(
        requestBackendData(token, record.backend, sharedLoopbackSession(), path, method, {}, body, kMeshAnswerTimeout));
    emit responseHandled(identifier);
}
