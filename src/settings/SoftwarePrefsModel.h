#pragma once

#include "app/BackendReply.h"
#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PaneAction;
class PreferencesViewModel;
struct SoftwareChange;
struct SoftwareStatusRead;

// Everything the Software pane shows: the Chatterbox half (no prefix) and the Hyperframes half
// ("hf"), each with busy flags, the backend's facts, a status line and an alert.
struct SoftwarePrefsState
{
    bool isLoading = false;
    bool isInstalling = false;
    bool isRemoving = false;
    bool installed = false;
    qint64 voiceCount = 0;
    QString statusMessage;
    bool clearCacheOnRemove = false;
    bool installing = false;
    QString installLogPath = QStringLiteral("~/.kavo/logs/chatterbox_install.log");
    PaneAlert chatterboxAlert;
    bool hfInstalled = false;
    bool hfInstalling = false;
    bool hfIsLoading = false;
    bool hfIsInstalling = false;
    bool hfIsRemoving = false;
    QString hfVersion;
    QString hfNodeVersion;
    bool hfFfmpegFound = false;
    bool hfFfprobeFound = false;
    bool hfChromeFound = false;
    QString hfStatusMessage;
    QString hfInstallLogPath = QStringLiteral("~/.kavo/logs/hyperframes_install.log");
    bool hfClearCacheOnRemove = false;
    PaneAlert hfAlert;

    bool chatterboxBusy() const { return isLoading || isInstalling || isRemoving; }
    bool hyperframesBusy() const { return hfIsLoading || hfIsInstalling || hfIsRemoving; }
};

// The Software pane's requests: status, install and removal of the two runtimes the backend
// manages, and the Hyperframes diagnostics. Its requests end with it; the pane owns it.
class SoftwarePrefsModel : public QObject
{
    Q_OBJECT
public:
    explicit SoftwarePrefsModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);
    ~SoftwarePrefsModel() override;

    const SoftwarePrefsState& state() const { return m_state; }

    // The pane came on screen or went away: the status loads run while it is shown, and again
    // whenever the backend's address or token changes.
    void appear();
    void disappear();

    void loadChatterboxStatus();
    void installChatterbox();
    void removeChatterbox(bool clearCache);
    void loadHyperframesStatus();
    void installHyperframes();
    void runHyperframesDiagnostics();
    void removeHyperframes(bool clearCache);
    void dismissChatterboxAlert();
    void dismissHyperframesAlert();

    // A Boolean member (the numbers 0 and 1 count too); nothing for any other value.
    static std::optional<bool> replyBool(const QJsonObject& object, const QString& key);

signals:
    void changed();
    // One status load, install, removal or diagnostics run has ended.
    void operationFinished();

private:
    // Runs `work` under the pane's action, cancelled with the model; its requests are sent at
    // once (nothing is sent while the backend has no address).
    void start(std::function<QCoro::Task<>(CancelToken)> work);
    QCoro::Task<> loadChatterboxStatusTask(CancelToken token);
    QCoro::Task<> loadStatusTask(CancelToken token, SoftwareStatusRead read);
    // An install or removal of either runtime, then its status (and the preferences) read again.
    void startChange(SoftwareChange change);
    QCoro::Task<> changeTask(CancelToken token, SoftwareChange change);
    QCoro::Task<> loadHyperframesStatusTask(CancelToken token);
    QCoro::Task<> diagnosticsTask(CancelToken token);
    void showAlert(PaneAlert& alert, const QString& title, const QString& message);
    void startLoads();
    QString connectionIdentity() const;

    QPointer<PreferencesViewModel> m_viewModel;
    SoftwarePrefsState m_state;
    bool m_shown = false;
    bool m_watching = false;
    QString m_identity;
    QMetaObject::Connection m_backendWatch;

    // Declared last: cancelled before the rest goes.
    std::unique_ptr<PaneAction> m_requests;
    OwnedTask m_loadTask;
};
