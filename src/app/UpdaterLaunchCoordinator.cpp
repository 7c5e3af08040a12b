#include "app/UpdaterLaunchCoordinator.h"

#include "platform/Log.h"

KAVO_LOGGING_CATEGORY(lcUpdater, "Updater")

void UpdaterLaunchCoordinator::startIfNeeded(const QString& reason)
{
    if (m_started || !m_controller)
        return;
    m_started = true;
    m_controller->startUpdater();
    const bool automatic = m_controller->automaticallyChecksForUpdates();
    if (automatic)
        m_controller->checkForUpdatesInBackground();
    qCInfo(lcUpdater).noquote().nospace() << "updater started reason=" << reason << " automaticChecks=" << automatic;
    emit updaterStarted(reason);
}
