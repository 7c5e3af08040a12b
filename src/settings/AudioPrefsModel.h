#pragma once

#include "app/BackendReply.h"
#include "platform/OwnedTask.h"
#include "settings/AudioPrefsState.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AudioClipPlayer;
class DeclaredPreferences;
class PaneAction;
struct PaneRequest;
class PreferencesViewModel;
class SystemVoice;

// What the Audio pane shows and does: the state read from the preferences and the user
// defaults, the saves of each control, the speech engines' status, samples and voice imports,
// and the robot's playback and listening. Its requests, polls and re-checks end with it; the
// pane owns it. What a load or a status reply changes is shown, never written back.
class AudioPrefsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kSupertonicVoiceDefault = "kavo_supertonic_voice";
    static constexpr const char* kConversationModeDefault = "voice_conversation_mode_enabled";

    explicit AudioPrefsModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);
    ~AudioPrefsModel() override;

    const AudioPrefsState& state() const { return m_state; }

    // The pane came on screen: load unless the store is loading, then read the robot's status.
    void appear();
    // Reads every value from the store and the user defaults (never writes to the store).
    void loadFromPreferences();

    // The pane's declared preferences: the user's edits of them go to set(), saved at once, and
    // a refused save shows the stored value again.
    DeclaredPreferences* preferences() const { return m_preferences.get(); }
    // Edits saved in their own way: the speed in tenths, the engine with its older switch.
    void setSupertonicSpeed(double speed);
    void setTtsEngine(const QString& engine);

    // Engines and samples.
    void refreshMlxAudioStatus();
    void repairMlxAudio();
    void previewAppleVoice();
    void previewMlxAudioVoice();
    void previewChatterboxVoice();
    // Imports of a chosen file (the file panel has already been answered with this path).
    void importSupertonicVoice(const QString& path);
    void importChatterboxVoice(const QString& path);

    // Robot.
    void installReachyListen();
    void stopReachyConversation();

    void dismissAlert();

    // Delays of the on-device re-check, the robot poll and the system voice sample (tests shorten them).
    std::chrono::milliseconds mlxRecheckDelay{5000};
    std::chrono::milliseconds repairRefreshDelay{1000};
    std::chrono::milliseconds reachyPollDelay{5000};
    std::chrono::milliseconds applePreviewLength{4000};

signals:
    void changed();
    // One save of a control has ended (for tests), with the value shown once it ended: a
    // refused one shows the stored value again.
    void saveFinished(const QJsonObject& changes, bool accepted);
    void mlxStatusFinished();
    void importFinished();
    void previewFinished();
    void reachyRefreshFinished();
    void appleVoicesLoaded();

private:
    void declarePreferences();
    void readPreferences(bool startTasks);
    // Changes of more than one key, or saved even when unchanged.
    void saveAudio(QJsonObject changes);
    void showAlert(const QString& text);
    void loadAppleVoices();
    void setUserDefault(const QString& key, const QVariant& value);
    // Runs `work` under the pane's action, cancelled with the model; its requests are sent at
    // once (nothing is sent while the backend has no address).
    void start(std::function<QCoro::Task<>(CancelToken)> work);
    QCoro::Task<> refreshMlxAudioStatusTask(CancelToken token);
    QCoro::Task<> repairMlxAudioTask(CancelToken token);
    QCoro::Task<> previewWAVTask(CancelToken token, bool chatterbox);
    QCoro::Task<> importSupertonicTask(CancelToken token, QString path);
    QCoro::Task<> importChatterboxTask(CancelToken token, QString path);
    void playPreviewWAV(const QByteArray& bytes);
    void applyReachyListenStatus(const std::optional<QJsonValue>& reply);
    QCoro::Task<> loadReachyStatusTask(CancelToken token);
    QCoro::Task<> refreshReachyListenStatusTask(CancelToken token);
    QCoro::Task<> installReachyListenTask(CancelToken token);
    QCoro::Task<> stopReachyConversationTask(CancelToken token);
    void scheduleReachyPoll();

    QPointer<PreferencesViewModel> m_viewModel;
    AudioPrefsState m_state;
    std::unique_ptr<SystemVoice> m_previewVoice;
    std::unique_ptr<AudioClipPlayer> m_previewPlayer;
    quint64 m_applePreviewRun = 0;
    bool m_mlxRecheckPending = false;

    // Declared last: cancelled before the rest goes.
    std::unique_ptr<DeclaredPreferences> m_preferences;
    std::unique_ptr<PaneAction> m_requests;
    OwnedTask m_appleVoicesTask;
    OwnedTask m_mlxRecheck;
    OwnedTask m_reachyPoll;
};
