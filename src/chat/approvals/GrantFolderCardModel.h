#pragma once

#include "app/BackendEndpointRef.h"
#include "app/FolderGrantPrompter.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BackendEndpoint;

// The state and the grant task of one folder-grant card. Nothing is stored: the card resets
// it each time it comes on screen.
class GrantFolderCardModel : public QObject
{
    Q_OBJECT
public:
    GrantFolderCardModel(BackendEndpoint* backend, FolderGrantPrompter* prompter, GrantFolderOffer offer, QString threadID,
                         std::function<void(const QString&)> onGranted = {}, QObject* parent = nullptr);

    const GrantFolderOffer& offer() const { return m_offer; }
    const QString& threadID() const { return m_threadID; }
    bool inProgress() const { return m_inProgress; }
    const std::optional<QString>& grantedPath() const { return m_grantedPath; }
    bool declined() const { return m_declined; }
    bool retryStarted() const { return m_retryStarted; }

    // The home folder as "~", a folder inside it as "~/…", anything else unchanged.
    static QString displayPath(const QString& path);
    // The line shown once a folder was granted.
    QString grantedText() const;

    void grant();
    void resetState();
    // Posts "kavo.grantedFolderAccess" for this card's conversation; false without one.
    bool postGrantedNotification(const QString& path);
    void openAccessSettings();

signals:
    void changed();

private:
    BackendEndpointRef m_backend;
    QPointer<FolderGrantPrompter> m_prompter;
    GrantFolderOffer m_offer;
    QString m_threadID;
    std::function<void(const QString&)> m_onGranted;
    bool m_inProgress = false;
    std::optional<QString> m_grantedPath;
    bool m_declined = false;
    bool m_retryStarted = false;
    OwnedTask m_task;
};
