#include "app/KavoNotifications.h"

#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

QStringList KavoNotification::allNames()
{
    return {openLLMSettings,
            openMCPSettings,
            openSoftwareSettings,
            openDiagnosticsSettings,
            openHeartbeatsSettings,
            openAdvancedSettings,
            openAccessSettings,
            openAbilitiesSettings,
            openPluginsSettings,
            openAudioSettings,
            importCursorMCPConfig,
            activeModelChanged,
            conversationsShouldReload,
            vaultWorkspaceShouldReload,
            pluginStreamEventReceived,
            pluginStreamConnectionChanged,
            idleTickConfigChanged,
            openMCPAddServer,
            quickPanelWillOrderOut,
            dashboardWillOrderOut,
            ttsPlaybackStateChanged,
            openMeshFileSend,
            grantedFolderAccess,
            grantOfferResolved,
            openKnowledgeLibrary,
            toolAdapterTrainingFinished};
}

QStringList KavoNotification::settingsPaneNames()
{
    return {openLLMSettings,      openMCPSettings,        openSoftwareSettings,
            openDiagnosticsSettings, openHeartbeatsSettings, openAdvancedSettings,
            openAccessSettings,   openAbilitiesSettings,  openPluginsSettings,
            openAudioSettings};
}

namespace {
std::function<void()>& settingsWindowPresenter()
{
    static std::function<void()> presenter;
    return presenter;
}
} // namespace

void setSettingsWindowPresenter(std::function<void()> presenter)
{
    settingsWindowPresenter() = std::move(presenter);
}

void presentSettingsWindow()
{
    if (const std::function<void()>& present = settingsWindowPresenter())
        present();
}

void openSettingsPane(const QString& name, bool importCursorConfig)
{
    // Whether a settings window could be shown is not looked at.
    if (const std::function<void()>& present = settingsWindowPresenter())
        present();
    // Posted on a later turn so a window created just now is already listening.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [name, importCursorConfig] { postSettingsPaneNotification(name, importCursorConfig); },
        Qt::QueuedConnection);
}

void postSettingsPaneNotification(const QString& name, bool importCursorConfig)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(name);
    if (importCursorConfig)
        center.post(KavoNotification::importCursorMCPConfig);
}

QString grantedAccessRetryMessage(const QString& folderPath)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QString shown = folderPath;
    if (folderPath == home)
        shown = QStringLiteral("~");
    else if (folderPath.startsWith(home + QLatin1Char('/')))
        shown = QStringLiteral("~") + folderPath.mid(home.size());
    return QStringLiteral("I've granted access to ") + shown + QStringLiteral(". Please try that again.");
}
