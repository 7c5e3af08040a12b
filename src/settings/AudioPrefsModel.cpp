#include "settings/AudioPrefsModel.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PreferencesViewModel.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SystemVoice.h"
#include "platform/SystemVoiceCatalog.h"
#include "platform/UserDefaults.h"
#include "settings/AudioPrefsTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::chrono::seconds kSupertonicImportTimeout{30};
constexpr std::chrono::seconds kChatterboxImportTimeout{900};
const QString kImportFailedText = QStringLiteral("Import failed.");
const QString kChatterboxUnavailableText =
    QStringLiteral("Chatterbox runtime is unavailable. Install it from Software settings.");

// A list member whose every element is a string; nothing otherwise.
std::optional<QStringList> audioStringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

} // namespace

QString AudioPrefsModel::replyErrorText(const BackendReply& reply)
{
    if (!reply.sent)
        return QStringLiteral("The backend is not ready yet.");
    if (reply.timedOut)
        return QStringLiteral("The request timed out.");
    return reply.error.value_or(QStringLiteral("The request failed."));
}

AudioPrefsModel::AudioPrefsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    if (!viewModel)
        return;
    connect(viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
        if (m_viewModel && !m_viewModel->isLoading())
            loadFromPreferences();
    });
    connect(viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &AudioPrefsModel::loadFromPreferences);
}

AudioPrefsModel::~AudioPrefsModel() = default;

OwnedTask& AudioPrefsModel::newTask()
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    return *m_tasks.emplace_back(std::make_unique<OwnedTask>());
}

void AudioPrefsModel::appear()
{
    if (m_viewModel && !m_viewModel->isLoading())
        loadFromPreferences();
    newTask().start([this](CancelToken token) -> QCoro::Task<> { co_await token.task(loadReachyStatusTask(token)); });
}

void AudioPrefsModel::loadFromPreferences()
{
    readPreferences(true);
}

void AudioPrefsModel::readPreferences(bool startTasks)
{
    if (!m_viewModel)
        return;
    const PreferencesViewModel& vm = *m_viewModel;
    AudioPrefsState& s = m_state;
    s.speakReplies = vm.preferenceBool(QStringLiteral("speak_agent_replies"), false);
    const QString engine = vm.preferenceString(QStringLiteral("tts_engine"), QString());
    if (AudioPrefsTexts::isKnownEngine(engine))
        s.ttsEngine = engine;
    else
        s.ttsEngine = vm.preferenceBool(QStringLiteral("use_supertonic_tts"), true) ? QStringLiteral("supertonic")
                                                                                    : QStringLiteral("apple");
    const QVariant storedVoice = UserDefaults::standard().value(QString::fromLatin1(kSupertonicVoiceDefault));
    if (storedVoice.typeId() == QMetaType::QString)
        s.supertonicVoice = storedVoice.toString();
    else
        s.supertonicVoice = vm.preferenceString(QStringLiteral("supertonic_voice"), QString());
    if (s.supertonicVoice.isEmpty())
        s.supertonicVoice = QStringLiteral("M1");
    s.supertonicSpeed = vm.preferenceDouble(QStringLiteral("supertonic_speed"), 1.0);
    s.supertonicSteps = vm.preferenceInt(QStringLiteral("supertonic_total_steps"), 8);
    s.supertonicLang = vm.preferenceString(QStringLiteral("supertonic_lang"), QStringLiteral("en"));
    s.ttsVoiceID = vm.preferenceString(QStringLiteral("tts_voice_identifier"), QString());
    s.voiceInsert = vm.preferenceBool(QStringLiteral("voice_insert"), true);
    s.preferOnDevice = vm.preferenceBool(QStringLiteral("voice_prefer_on_device"), false);
    s.voiceDuplexBargeInEnabled = vm.preferenceBool(QStringLiteral("voice_duplex_barge_in_enabled"), false);
    s.voiceConversationModeEnabled = vm.preferenceBool(QStringLiteral("voice_conversation_mode_enabled"), false);
    // The main window reads the mirror; only preferences that really came from the backend may
    // change it, so a failed first load never switches the voice workspace off.
    if (vm.preferencesLoadToken() > 0)
        setUserDefault(QString::fromLatin1(kConversationModeDefault), s.voiceConversationModeEnabled);
    s.voiceDuplexPartialTranscriptsEnabled =
        vm.preferenceBool(QStringLiteral("voice_duplex_partial_transcripts_enabled"), true);
    s.voiceDuplexForcedFinalizeMs = vm.preferenceInt(QStringLiteral("voice_duplex_forced_finalize_ms"), 500);
    s.voiceConversationIdleTimeoutS = vm.preferenceInt(QStringLiteral("voice_conversation_idle_timeout_s"), 900);
    s.voiceConversationMaxSessionS = vm.preferenceInt(QStringLiteral("voice_conversation_max_session_s"), 3600);
    s.supertonicAvailable = vm.preferenceBool(QStringLiteral("supertonic_available"), false);
    s.chatterboxInstalled = vm.preferenceBool(QStringLiteral("chatterbox_installed"), false);
    s.chatterboxVariant = vm.preferenceString(QStringLiteral("chatterbox_variant"), QStringLiteral("turbo"));
    s.chatterboxVoice = vm.preferenceString(QStringLiteral("chatterbox_voice"), QString());
    s.chatterboxLanguageID = vm.preferenceString(QStringLiteral("chatterbox_language_id"), QStringLiteral("en"));
    s.chatterboxAllowTags = vm.preferenceBool(QStringLiteral("chatterbox_allow_tags"), false);
    s.mlxAudioVoice = vm.preferenceString(QStringLiteral("mlx_audio_voice"), QString());
    if (startTasks && s.ttsEngine == QLatin1String("mlx_audio"))
        refreshMlxAudioStatus();
    // An engine that is not there is shown as the one that will speak; the stored choice stays
    // as it is, so the engine comes back once it is installed.
    if (!s.supertonicAvailable && s.ttsEngine == QLatin1String("supertonic"))
        s.ttsEngine = QStringLiteral("apple");
    if (!s.chatterboxInstalled && s.ttsEngine == QLatin1String("chatterbox"))
        s.ttsEngine = s.supertonicAvailable ? QStringLiteral("supertonic") : QStringLiteral("apple");
    const QJsonObject prefs = vm.prefs();
    const std::optional<QStringList> supertonic = audioStringList(prefs.value(QLatin1String("supertonic_voices")));
    if (supertonic && !supertonic->isEmpty()) {
        s.supertonicVoices = *supertonic;
        if (!s.supertonicVoices.contains(s.supertonicVoice))
            s.supertonicVoice = s.supertonicVoices.first();
    } else {
        s.supertonicVoices = AudioPrefsTexts::defaultSupertonicVoices();
    }
    const QJsonValue chatterbox = prefs.value(QLatin1String("chatterbox_voices"));
    s.chatterboxVoices.clear();
    if (chatterbox.isArray()) {
        const QJsonArray array = chatterbox.toArray();
        for (const QJsonValue& element : array)
            if (const auto profile = AudioPrefsTexts::chatterboxVoiceProfile(element.toObject()); element.isObject() && profile)
                s.chatterboxVoices.append(*profile);
        if (s.chatterboxVoice.isEmpty() && !s.chatterboxVoices.isEmpty())
            s.chatterboxVoice = s.chatterboxVoices.first().id;
    }
    emit changed();
    if (startTasks)
        loadAppleVoices();
}

void AudioPrefsModel::setUserDefault(const QString& key, const QVariant& value)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.value(key) != value || !defaults.contains(key))
        defaults.setValue(key, value);
}

void AudioPrefsModel::loadAppleVoices()
{
    m_appleVoicesTask.start([this](CancelToken token) -> QCoro::Task<> {
        // Gathering asks the speech service locale by locale, which can take a while.
        QFuture<QList<AppleVoiceEntry>> gathering = QtConcurrent::run(
            [] { return AudioPrefsTexts::appleVoiceEntries(SystemVoiceCatalog::installedVoices()); });
        const QList<AppleVoiceEntry> entries = co_await token.future(std::move(gathering));
        m_state.appleVoices = entries;
        emit changed();
        emit appleVoicesLoaded();
    });
}

void AudioPrefsModel::saveAudio(QJsonObject changes)
{
    emit changed();
    newTask().start([this, changes](CancelToken token) -> QCoro::Task<> {
        if (!m_viewModel)
            co_return;
        QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, changes);
        const bool accepted = co_await token.task(std::move(saving));
        if (accepted) {
            if (changes.contains(QLatin1String("supertonic_voice")))
                setUserDefault(QString::fromLatin1(kSupertonicVoiceDefault), changes.value(QLatin1String("supertonic_voice")).toString());
        } else {
            // The store has its old values back; show them rather than what was refused.
            readPreferences(false);
        }
        emit saveFinished(changes, accepted);
    });
}

void AudioPrefsModel::showAlert(const QString& text)
{
    m_state.errorAlertMessage = text;
    m_state.showingErrorAlert = true;
    emit changed();
    emit alertRequested();
}

void AudioPrefsModel::dismissAlert()
{
    if (!m_state.showingErrorAlert)
        return;
    m_state.showingErrorAlert = false;
    emit changed();
}

QCoro::Task<BackendReply> AudioPrefsModel::directRequest(CancelToken token, QByteArray method, QString path,
                                                         std::optional<QJsonObject> body, std::chrono::milliseconds timeout)
{
    const std::optional<BackendConnection> connection = connectionNow(m_viewModel ? m_viewModel->backend() : nullptr);
    if (!connection)
        co_return BackendReply{};
    const std::optional<QUrl> url = backendURL(path, std::optional<QUrl>(connection->baseURL));
    if (!url)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*connection, *url, method);
    request.timeout = timeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    co_return co_await token.task(std::move(sending));
}

#define AUDIO_SAVE_IF_CHANGED(field, key, value)                                                                       \
    do {                                                                                                               \
        if (m_state.field == (value))                                                                                  \
            return;                                                                                                    \
        m_state.field = (value);                                                                                       \
        saveAudio(QJsonObject{{QStringLiteral(key), QJsonValue(m_state.field)}});                                      \
    } while (false)

void AudioPrefsModel::setSpeakReplies(bool on) { AUDIO_SAVE_IF_CHANGED(speakReplies, "speak_agent_replies", on); }
void AudioPrefsModel::setTtsVoiceID(const QString& id) { AUDIO_SAVE_IF_CHANGED(ttsVoiceID, "tts_voice_identifier", id); }
void AudioPrefsModel::setMlxAudioVoice(const QString& id) { AUDIO_SAVE_IF_CHANGED(mlxAudioVoice, "mlx_audio_voice", id); }
void AudioPrefsModel::setSupertonicVoice(const QString& id) { AUDIO_SAVE_IF_CHANGED(supertonicVoice, "supertonic_voice", id); }
void AudioPrefsModel::setSupertonicSteps(qint64 steps) { AUDIO_SAVE_IF_CHANGED(supertonicSteps, "supertonic_total_steps", steps); }
void AudioPrefsModel::setChatterboxVoice(const QString& id) { AUDIO_SAVE_IF_CHANGED(chatterboxVoice, "chatterbox_voice", id); }
void AudioPrefsModel::setChatterboxVariant(const QString& variant) { AUDIO_SAVE_IF_CHANGED(chatterboxVariant, "chatterbox_variant", variant); }
void AudioPrefsModel::setChatterboxAllowTags(bool on) { AUDIO_SAVE_IF_CHANGED(chatterboxAllowTags, "chatterbox_allow_tags", on); }
void AudioPrefsModel::setVoiceInsert(bool on) { AUDIO_SAVE_IF_CHANGED(voiceInsert, "voice_insert", on); }
void AudioPrefsModel::setPreferOnDevice(bool on) { AUDIO_SAVE_IF_CHANGED(preferOnDevice, "voice_prefer_on_device", on); }
void AudioPrefsModel::setVoiceConversationIdleTimeoutS(qint64 seconds)
{
    AUDIO_SAVE_IF_CHANGED(voiceConversationIdleTimeoutS, "voice_conversation_idle_timeout_s", seconds);
}
void AudioPrefsModel::setVoiceConversationMaxSessionS(qint64 seconds)
{
    AUDIO_SAVE_IF_CHANGED(voiceConversationMaxSessionS, "voice_conversation_max_session_s", seconds);
}
void AudioPrefsModel::setVoiceDuplexBargeInEnabled(bool on)
{
    AUDIO_SAVE_IF_CHANGED(voiceDuplexBargeInEnabled, "voice_duplex_barge_in_enabled", on);
}
void AudioPrefsModel::setVoiceDuplexPartialTranscriptsEnabled(bool on)
{
    AUDIO_SAVE_IF_CHANGED(voiceDuplexPartialTranscriptsEnabled, "voice_duplex_partial_transcripts_enabled", on);
}
void AudioPrefsModel::setVoiceDuplexForcedFinalizeMs(qint64 ms)
{
    AUDIO_SAVE_IF_CHANGED(voiceDuplexForcedFinalizeMs, "voice_duplex_forced_finalize_ms", ms);
}

#undef AUDIO_SAVE_IF_CHANGED

void AudioPrefsModel::setSupertonicSpeed(double speed)
{
    // The slider moves in tenths; keep the stored number free of binary noise.
    const double rounded = std::round(speed * 10.0) / 10.0;
    if (qFuzzyCompare(m_state.supertonicSpeed, rounded))
        return;
    m_state.supertonicSpeed = rounded;
    saveAudio(QJsonObject{{QStringLiteral("supertonic_speed"), rounded}});
}

void AudioPrefsModel::submitSupertonicLang(const QString& lang)
{
    m_state.supertonicLang = lang;
    saveAudio(QJsonObject{{QStringLiteral("supertonic_lang"), lang}});
}

void AudioPrefsModel::submitChatterboxLanguageID(const QString& id)
{
    m_state.chatterboxLanguageID = id;
    saveAudio(QJsonObject{{QStringLiteral("chatterbox_language_id"), id}});
}

void AudioPrefsModel::setTtsEngine(const QString& engine)
{
    if (m_state.ttsEngine == engine)
        return;
    m_state.ttsEngine = engine;
    if (AudioPrefsTexts::isKnownEngine(engine))
        saveAudio(QJsonObject{{QStringLiteral("tts_engine"), engine},
                              {QStringLiteral("use_supertonic_tts"), engine == QLatin1String("supertonic")}});
    else
        emit changed();
    if (engine == QLatin1String("mlx_audio"))
        refreshMlxAudioStatus();
}

void AudioPrefsModel::importSupertonicVoice(const QString& path)
{
    m_state.isImportingVoice = true;
    emit changed();
    newTask().start([this, path](CancelToken token) -> QCoro::Task<> { co_await token.task(importSupertonicTask(token, path)); });
}

void AudioPrefsModel::importChatterboxVoice(const QString& path)
{
    m_state.isImportingVoice = true;
    emit changed();
    newTask().start([this, path](CancelToken token) -> QCoro::Task<> { co_await token.task(importChatterboxTask(token, path)); });
}

QCoro::Task<> AudioPrefsModel::importSupertonicTask(CancelToken token, QString path)
{
    QCoro::Task<BackendReply> sending = directRequest(token, "POST", QStringLiteral("tts/import_voice"),
                                                      QJsonObject{{QStringLiteral("path"), path}}, kSupertonicImportTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    m_state.isImportingVoice = false;
    if (!reply.sent || !reply.status) {
        // An import that never reached the backend says so rather than ending silently.
        showAlert(QStringLiteral("Import failed: ") + replyErrorText(reply));
        emit importFinished();
        co_return;
    }
    const QJsonObject body = reply.jsonObject();
    const std::optional<QStringList> voices = audioStringList(body.value(QLatin1String("supertonic_voices")));
    if (body.value(QLatin1String("ok")) != QJsonValue(true) || !voices) {
        const QJsonValue message = body.value(QLatin1String("message"));
        showAlert(message.isString() && !message.toString().isEmpty() ? message.toString() : kImportFailedText);
        emit importFinished();
        co_return;
    }
    m_state.supertonicVoices = *voices;
    const QJsonValue voiceID = body.value(QLatin1String("voice_id"));
    if (voiceID.isString())
        setSupertonicVoice(voiceID.toString());
    emit changed();
    emit importFinished();
}

QCoro::Task<> AudioPrefsModel::importChatterboxTask(CancelToken token, QString path)
{
    QCoro::Task<BackendReply> sending = directRequest(token, "POST", QStringLiteral("tts/chatterbox/import_voice"),
                                                      QJsonObject{{QStringLiteral("path"), path}}, kChatterboxImportTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    m_state.isImportingVoice = false;
    if (!reply.sent || !reply.status) {
        showAlert(QStringLiteral("Import failed: ") + replyErrorText(reply));
    } else if (*reply.status == 503) {
        showAlert(kChatterboxUnavailableText);
    } else {
        const QJsonObject body = reply.jsonObject();
        if (body.value(QLatin1String("ok")) == QJsonValue(true)) {
            const QJsonValue list = body.value(QLatin1String("chatterbox_voices"));
            if (list.isArray()) {
                const QJsonArray array = list.toArray();
                const bool allObjects = std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
                if (allObjects) {
                    QList<ChatterboxVoiceProfile> profiles;
                    for (const QJsonValue& element : array)
                        if (const auto profile = AudioPrefsTexts::chatterboxVoiceProfile(element.toObject()))
                            profiles.append(*profile);
                    m_state.chatterboxVoices = profiles;
                }
            }
            const QJsonValue voiceID = body.value(QLatin1String("voice_id"));
            if (voiceID.isString() && !voiceID.toString().isEmpty())
                setChatterboxVoice(voiceID.toString());
            const QJsonValue warning = body.value(QLatin1String("warning"));
            if (warning.isString() && !warning.toString().isEmpty())
                showAlert(warning.toString());
        } else {
            const QJsonValue message = body.value(QLatin1String("message"));
            showAlert(message.isString() ? message.toString() : kImportFailedText);
        }
    }
    emit changed();
    emit importFinished();
}
