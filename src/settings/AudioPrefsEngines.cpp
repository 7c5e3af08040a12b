#include "settings/AudioPrefsModel.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/AudioClipPlayer.h"
#include "platform/JsonMembers.h"
#include "platform/SystemVoice.h"
#include "platform/WavAudio.h"

#include <QTimer>

// The speech engines' side of the Audio pane: the on-device engine's status, re-check and
// repair, and the samples of the system voices and the WAV engines.

namespace {

constexpr std::chrono::seconds kAudioMlxStatusTimeout{30};
constexpr std::chrono::seconds kMlxPreviewTimeout{300};
constexpr std::chrono::seconds kChatterboxPreviewTimeout{900};

} // namespace

void AudioPrefsModel::refreshMlxAudioStatus()
{
    start([this](CancelToken token) { return refreshMlxAudioStatusTask(token); });
}

QCoro::Task<> AudioPrefsModel::refreshMlxAudioStatusTask(CancelToken token)
{
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "GET", .path = QStringLiteral("preferences/audio/mlx_audio/status"),
                           .timeout = kAudioMlxStatusTimeout, .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.sent) {
        emit mlxStatusFinished();
        co_return;
    }
    const std::optional<QJsonValue> json = reply.json();
    if (!json || !json->isObject()) {
        m_state.mlxAudioStatus = QStringLiteral("unknown");
        m_state.isRepairingMlxAudio = false;
        emit changed();
        emit mlxStatusFinished();
        co_return;
    }
    const QJsonObject body = json->toObject();
    m_state.mlxAudioStatus = stringMember(body, QStringLiteral("status"), QStringLiteral("unknown"));
    m_state.mlxAudioDetail = stringMember(body, QStringLiteral("detail"));
    if (const std::optional<QStringList> ids = strictTextArray(body.value(QLatin1String("voices"))); ids && !ids->isEmpty()) {
        m_state.mlxAudioVoices = *ids;
        // Shown as selected; saved only when the user picks a voice.
        if (m_state.mlxAudioVoice.isEmpty())
            m_state.mlxAudioVoice = stringMember(body, QStringLiteral("default_voice"), ids->first());
    }
    const bool settingUp = m_state.mlxAudioStatus == QLatin1String("installing")
                           || m_state.mlxAudioStatus == QLatin1String("missing");
    if (settingUp && !m_mlxRecheckPending) {
        // One re-check chain per model; it ends with the model or when the engine is set up.
        m_mlxRecheckPending = true;
        m_mlxRecheck.start([this](CancelToken recheck) -> QCoro::Task<> {
            co_await recheck.sleep(mlxRecheckDelay);
            m_mlxRecheckPending = false;
            const bool stillSettingUp = m_state.mlxAudioStatus == QLatin1String("installing")
                                        || m_state.mlxAudioStatus == QLatin1String("missing");
            if (m_state.ttsEngine == QLatin1String("mlx_audio") && stillSettingUp) {
                QCoro::Task<> refreshing = refreshMlxAudioStatusTask(recheck);
                co_await recheck.task(std::move(refreshing));
            }
        });
    }
    if (m_state.mlxAudioStatus != QLatin1String("installing"))
        m_state.isRepairingMlxAudio = false;
    emit changed();
    emit mlxStatusFinished();
}

void AudioPrefsModel::repairMlxAudio()
{
    start([this](CancelToken token) { return repairMlxAudioTask(token); });
}

QCoro::Task<> AudioPrefsModel::repairMlxAudioTask(CancelToken token)
{
    m_state.isRepairingMlxAudio = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("preferences/audio/mlx_audio/repair"),
                           .timeout = kAudioMlxStatusTimeout, .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.sent || !reply.status) {
        // A repair that never reached the backend says so.
        m_state.isRepairingMlxAudio = false;
        showAlert(QStringLiteral("Repair could not start: ") + backendFailureText(reply));
        if (!reply.sent) {
            emit mlxStatusFinished();
            co_return;
        }
    } else if (const std::optional<QJsonValue> json = reply.json(); json && json->isObject()) {
        const QJsonObject body = json->toObject();
        if (body.value(QLatin1String("ok")) != QJsonValue(true)) {
            m_state.isRepairingMlxAudio = false;
            showAlert(stringMember(body, QStringLiteral("message"), QStringLiteral("Repair could not start.")));
            emit mlxStatusFinished();
            co_return;
        }
    }
    co_await token.sleep(repairRefreshDelay);
    QCoro::Task<> refreshing = refreshMlxAudioStatusTask(token);
    co_await token.task(std::move(refreshing));
}

void AudioPrefsModel::previewAppleVoice()
{
    m_previewVoice = SystemVoice::make();
    m_previewVoice->speak(QStringLiteral("Hello, this is a sample of the selected voice."), m_state.ttsVoiceID);
    m_state.isPreviewing = true;
    const quint64 run = ++m_applePreviewRun;
    emit changed();
    QTimer::singleShot(applePreviewLength, this, [this, run] {
        if (run != m_applePreviewRun)
            return;
        m_state.isPreviewing = false;
        m_previewVoice.reset();
        emit changed();
        emit previewFinished();
    });
}

void AudioPrefsModel::previewMlxAudioVoice()
{
    start([this](CancelToken token) { return previewWAVTask(token, false); });
}

void AudioPrefsModel::previewChatterboxVoice()
{
    start([this](CancelToken token) { return previewWAVTask(token, true); });
}

QCoro::Task<> AudioPrefsModel::previewWAVTask(CancelToken token, bool chatterbox)
{
    if (chatterbox && m_state.chatterboxVoice.isEmpty())
        co_return;
    QJsonObject body;
    std::chrono::milliseconds timeout = kMlxPreviewTimeout;
    if (chatterbox) {
        body = QJsonObject{{QStringLiteral("text"), QStringLiteral("Hello, this is a sample of your selected Chatterbox voice.")},
                           {QStringLiteral("tts_engine"), QStringLiteral("chatterbox")},
                           {QStringLiteral("voice"), m_state.chatterboxVoice},
                           {QStringLiteral("variant"), m_state.chatterboxVariant},
                           {QStringLiteral("language_id"), m_state.chatterboxLanguageID},
                           {QStringLiteral("allow_tags"), m_state.chatterboxAllowTags}};
        timeout = kChatterboxPreviewTimeout;
    } else {
        body = QJsonObject{{QStringLiteral("text"), QStringLiteral("Hello, this is a sample of Kavo's on-device voice.")},
                           {QStringLiteral("tts_engine"), QStringLiteral("mlx_audio")},
                           {QStringLiteral("voice"), m_state.mlxAudioVoice}};
    }
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr))
        co_return;
    m_state.isPreviewing = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("tts/synthesize"), .body = body, .timeout = timeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        if (chatterbox && reply.timedOut)
            showAlert(QStringLiteral("Preview timed out. The app waited a long time for audio; the model may still be "
                                     "downloading or the machine may be busy. Try again, or check "
                                     "~/.kavo/logs/chatterbox_worker.log."));
        else
            showAlert(QStringLiteral("Preview failed: ") + backendFailureText(reply));
    } else if (*reply.status == 200) {
        playPreviewWAV(reply.data.value_or(QByteArray()));
    } else if (chatterbox && *reply.status == 503) {
        showAlert(QStringLiteral("Chatterbox runtime is unavailable. Install it from Software settings."));
    } else {
        const QString trimmed = stringMember(reply.jsonObject(), QStringLiteral("error")).trimmed();
        if (!trimmed.isEmpty())
            showAlert(trimmed);
        else
            showAlert(QStringLiteral("Preview failed (HTTP ") + QString::number(*reply.status) + QStringLiteral(")."));
    }
    m_state.isPreviewing = false;
    emit changed();
    emit previewFinished();
}

void AudioPrefsModel::playPreviewWAV(const QByteArray& bytes)
{
    // Only a RIFF/WAVE PCM clip within the size limit is handed to the audio output.
    const std::optional<WavAudio> clip = WavAudio::parse(bytes);
    if (!clip) {
        showAlert(QStringLiteral("Preview failed: The reply is not a playable WAV clip."));
        return;
    }
    if (m_previewPlayer)
        m_previewPlayer->stop();
    m_previewPlayer = AudioClipPlayer::make();
    if (!m_previewPlayer->play(*clip))
        showAlert(QStringLiteral("Preview failed: The sound output could not play the clip."));
}
