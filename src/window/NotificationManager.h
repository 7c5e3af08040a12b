#pragma once

#include "app/BackendEndpointRef.h"
#include "window/DataCommandFrame.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class BackendEndpoint;
class DesktopNotifications;
class PythonBackend;

// The application's one link to desktop notifications: "Reply ready" while the app is in the
// background, finished knowledge digests, mesh connection requests (answered from the
// notification's Allow and Deny buttons, without opening a window) and mesh file offers.
// Authorised means a notification service answers on the bus. GUI thread only.
class NotificationManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString meshCategoryID = QStringLiteral("MESH_PEER_REQUEST");
    // A request that names no fingerprint can only be denied from the notification.
    static inline const QString meshUnverifiedCategoryID = QStringLiteral("MESH_PEER_REQUEST_UNVERIFIED");
    static inline const QString knowledgeDigestCategoryID = QStringLiteral("KNOWLEDGE_DIGEST_COMPLETE");
    static inline const QString allowActionID = QStringLiteral("ALLOW");
    static inline const QString denyActionID = QStringLiteral("DENY");
    static inline const QString openKnowledgeActionID = QStringLiteral("OPEN_KNOWLEDGE");
    // What a click on the notification itself answers.
    static const QString defaultActionID;

    explicit NotificationManager(DesktopNotifications* service, QObject* parent = nullptr);

    // The one over the session bus's notification service, kept for the life of the process.
    static NotificationManager& shared();

    bool authorized() const { return m_authorized; }

    // Asks again whether a notification service is there; called each time the backend is ready.
    void configure();

    void postIfInactive(const QString& title, const QString& body);
    void postKnowledgeDigestComplete(const QString& slug, const QString& label, bool libraryReady, bool knowledgeInFront);
    void postMeshConnectionRequest(const QString& requestID, const QString& hostName, const QString& fingerprint,
                                   BackendEndpoint* backend);
    void postMeshFileOffer(const QString& sender, const QString& transferID);

    // The user answered the notification `identifier` with `actionID` (a button, or a click).
    QCoro::Task<> handleResponse(CancelToken token, QString identifier, QString actionID, QVariantMap userInfo);

    // The digest text shown for `label`.
    static QString knowledgeDigestBody(const QString& label, bool libraryReady);

    bool hasMeshRequest(const QString& identifier) const { return m_meshRequestMap.contains(identifier); }

    // Whether the application is in front, and how it is brought forward (tests replace them).
    std::function<bool()> isApplicationActive;
    std::function<void()> activateApplication;

signals:
    // Authorisation was read again.
    void configured(bool authorized);
    // A notification reached the service under `identifier`.
    void posted(const QString& identifier);
    // A response was handled to its end.
    void responseHandled(const QString& identifier);

private:
    struct PostedNotification
    {
        QString identifier;
        QVariantMap userInfo;
    };
    struct MeshRequestRecord
    {
        QString requestID;
        QString fingerprint;
        // Answered through the backend as it is then, never an address or token kept from before.
        BackendEndpointRef backend;
    };

    void post(const QString& identifier, const QString& title, const QString& body, const QString& category,
              const QVariantMap& userInfo);
    QCoro::Task<> deliver(CancelToken token, QString identifier, QString title, QString body, QStringList actions,
                          QVariantMap userInfo);
    void onActionInvoked(uint serverID, const QString& actionKey);
    void onNotificationClosed(uint serverID);
    QCoro::Task<bool> isStillPendingFrom(CancelToken token, MeshRequestRecord record);

    QPointer<DesktopNotifications> m_service;
    bool m_authorized = false;
    QHash<QString, uint> m_serverIDs;
    QHash<uint, PostedNotification> m_posted;
    QHash<QString, MeshRequestRecord> m_meshRequestMap;
    DataCommandTasks m_tasks;
};
