#include "app/VaultWorkspaceReload.h"

#include "platform/Notifications.h"


#include <QVariantMap>

void postVaultWorkspaceShouldReload(const std::optional<QJsonObject>& capture)
{
    QVariantMap userInfo;
    if (capture)
        userInfo.insert(QString::fromLatin1(kVaultCaptureUserInfoKey), capture->toVariantMap());
    Notifications::post(QString::fromLatin1(kVaultWorkspaceShouldReload), userInfo);
}
