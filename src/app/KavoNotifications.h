#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Names of the in-process notifications that features in different windows share. The exact
// text, case and prefix form of each is the interface: posters and observers use the same text.
namespace KavoNotification {

inline const QString openLLMSettings = QStringLiteral("kavo.openLLMSettings");
inline const QString openMCPSettings = QStringLiteral("kavo.openMCPSettings");
inline const QString openSoftwareSettings = QStringLiteral("kavo.openSoftwareSettings");
inline const QString openDiagnosticsSettings = QStringLiteral("kavo.openDiagnosticsSettings");
inline const QString openHeartbeatsSettings = QStringLiteral("kavo.openHeartbeatsSettings");
inline const QString openAdvancedSettings = QStringLiteral("kavo.openAdvancedSettings");
inline const QString openAccessSettings = QStringLiteral("kavo.openAccessSettings");
inline const QString openAbilitiesSettings = QStringLiteral("kavo.openAbilitiesSettings");
inline const QString openPluginsSettings = QStringLiteral("kavo.openPluginsSettings");
// The Audio pane, where speech recognition is set up (the "Dictation required" alert's button).
inline const QString openAudioSettings = QStringLiteral("kavo.openAudioSettings");
inline const QString importCursorMCPConfig = QStringLiteral("kavo.importCursorMCPConfig");
inline const QString activeModelChanged = QStringLiteral("kavo.activeModelChanged");
inline const QString conversationsShouldReload = QStringLiteral("kavo.conversationsShouldReload");
inline const QString vaultWorkspaceShouldReload = QStringLiteral("kavo.vaultWorkspaceShouldReload");
// The backend's store was replaced whole (a restore, an imported package): what was read from it
// before is stale, also where it looks newer.
inline const QString backendDataReplaced = QStringLiteral("kavo.backendDataReplaced");
inline const QString pluginStreamEventReceived = QStringLiteral("kavo.pluginStreamEventReceived");
inline const QString pluginStreamConnectionChanged = QStringLiteral("kavo.pluginStreamConnectionChanged");
inline const QString idleTickConfigChanged = QStringLiteral("kavo.idleTickConfigChanged");
inline const QString openMCPAddServer = QStringLiteral("KavoOpenMCPAddServer");
inline const QString quickPanelWillOrderOut = QStringLiteral("kavoQuickPanelWillOrderOut");
// The quick panel came on screen and took the keys (posted after every show, by the panel's window).
inline const QString quickPanelDidOrderFront = QStringLiteral("kavo.quickPanelDidOrderFront");
inline const QString dashboardWillOrderOut = QStringLiteral("kavoDashboardWillOrderOut");
inline const QString ttsPlaybackStateChanged = QStringLiteral("KavoTTSPlaybackStateChanged");
inline const QString openMeshFileSend = QStringLiteral("kavo.openMeshFileSend");
inline const QString grantedFolderAccess = QStringLiteral("kavo.grantedFolderAccess");
inline const QString grantOfferResolved = QStringLiteral("kavo.grantOfferResolved");
// User info "slug": the knowledge folder to open.
inline const QString openKnowledgeLibrary = QStringLiteral("kavo.openKnowledgeLibrary");
// User info "adapter_name" (string) and "applied" (bool): a tool-adapter training run completed.
inline const QString toolAdapterTrainingFinished = QStringLiteral("kavo.toolAdapterTrainingFinished");

// Every name above, in declaration order.
QStringList allNames();

// The ten names that ask the settings window for one of its panes.
QStringList settingsPaneNames();

} // namespace KavoNotification

// Brings the settings window forward, then, on a later turn of the event loop, posts `name`
// (one of the settings-pane names) and, when asked, the Cursor MCP import request after it.
void openSettingsPane(const QString& name, bool importCursorConfig = false);

// Brings the settings window forward without choosing a pane.
void presentSettingsWindow();

// What brings the settings window forward; the settings window's controller installs it, so
// this layer knows no window. Without one, only the notification is posted.
void setSettingsWindowPresenter(std::function<void()> presenter);

// Posts `name` with no sender and no user info, then the Cursor MCP import request when asked.
void postSettingsPaneNotification(const QString& name, bool importCursorConfig = false);

// The chat text sent after the user granted the agent a folder; the home folder shows as "~".
QString grantedAccessRetryMessage(const QString& folderPath);
