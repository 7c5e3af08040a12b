#include "settings/AudioPrefsModel.h"

#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/AudioClipPlayer.h"
#include "platform/JsonMembers.h"
#include "platform/SystemVoice.h"
#include "platform/SystemVoiceCatalog.h"
#include "platform/UserDefaults.h"
#include "settings/AudioPrefsTexts.h"

#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::chrono::seconds kSupertonicImportTimeout{30};
constexpr std::chrono::seconds kChatterboxImportTimeout{900};
const QString kImportFailedText = QStringLiteral("Import failed.");
const QString kChatterboxUnavailableText =
    QStringLiteral("Chatterbox runtime is unavailable. Install it from Software settings.");


} // namespace

AudioPrefsModel::AudioPrefsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_preferences(std::make_unique<DeclaredPreferences>(viewModel)),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{}, [this] { return m_viewModel ? m_viewModel->backend() : nullptr; },
                                              nullptr, PaneAction::Overlap::Allowed))
{
    declarePreferences();
    connect(m_preferences.get(), &DeclaredPreferences::changed, this, &AudioPrefsModel::changed);
    connect(m_preferences.get(), &DeclaredPreferences::saveFinished, this, [this](const QString& key, bool accepted) {
        emit saveFinished(QJsonObject{{key, m_preferences->value(key)}}, accepted);
    });
    if (!viewModel)
        return;
    connect(viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
        if (m_viewModel && !m_viewModel->isLoading())
            loadFromPreferences();
    });
    connect(viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &AudioPrefsModel::loadFromPreferences);
}

AudioPrefsModel::~AudioPrefsModel() = default;

void AudioPrefsModel::declarePreferences()
{
    using Saving = PreferenceDeclaration::Saving;
    AudioPrefsState& s = m_state;
    DeclaredPreferences& prefs = *m_preferences;
    const auto awaited = [](const char* key, QJsonValue defaultValue, const QString& label = QString()) {
        return PreferenceDeclaration{QString::fromLatin1(key), std::move(defaultValue), label, Saving::Awaited};
    };
    prefs.add(awaited("speak_agent_replies", false, tr("Speak agent replies")), s.speakReplies);
    prefs.add(awaited("tts_voice_identifier", QString()), s.ttsVoiceID);
    prefs.add(awaited("mlx_audio_voice", QString()), s.mlxAudioVoice);
    PreferenceDeclaration supertonicVoice = awaited("supertonic_voice", QStringLiteral("M1"));
    // The user defaults keep the last voice that was saved; the store's is read only without it.
    supertonicVoice.read = [this](const QJsonValue& stored) -> QJsonValue {
        const QVariant kept = UserDefaults::standard().value(QString::fromLatin1(kSupertonicVoiceDefault));
        QString voice = kept.typeId() == QMetaType::QString ? kept.toString() : stored.toString();
        if (voice.isEmpty())
            voice = QStringLiteral("M1");
        const std::optional<QStringList> listed =
            strictTextArray(m_viewModel ? m_viewModel->prefs().value(QLatin1String("supertonic_voices")) : QJsonValue());
        if (listed && !listed->isEmpty() && !listed->contains(voice))
            voice = listed->first();
        return voice;
    };
    supertonicVoice.afterAccepted = [this] {
        setUserDefault(QString::fromLatin1(kSupertonicVoiceDefault), m_state.supertonicVoice);
    };
    prefs.add(std::move(supertonicVoice), s.supertonicVoice);
    prefs.add(awaited("supertonic_speed", 1.0), s.supertonicSpeed);
    prefs.add(awaited("supertonic_total_steps", 8), s.supertonicSteps);
    // The language fields save what was submitted, even when it is the text shown already.
    PreferenceDeclaration supertonicLang = awaited("supertonic_lang", QStringLiteral("en"));
    supertonicLang.savesEveryValue = true;
    prefs.add(std::move(supertonicLang), s.supertonicLang);
    PreferenceDeclaration chatterboxVoice = awaited("chatterbox_voice", QString());
    // Without a stored voice the first profile is shown.
    chatterboxVoice.read = [this](const QJsonValue& stored) -> QJsonValue {
        const QString voice = stored.toString();
        if (voice.isEmpty() && !m_state.chatterboxVoices.isEmpty())
            return m_state.chatterboxVoices.first().id;
        return voice;
    };
    prefs.add(std::move(chatterboxVoice), s.chatterboxVoice);
    prefs.add(awaited("chatterbox_variant", QStringLiteral("turbo")), s.chatterboxVariant);
    PreferenceDeclaration languageID = awaited("chatterbox_language_id", QStringLiteral("en"));
    languageID.savesEveryValue = true;
    prefs.add(std::move(languageID), s.chatterboxLanguageID);
    prefs.add(awaited("chatterbox_allow_tags", false, tr("Allow Chatterbox tags (advanced)")), s.chatterboxAllowTags);
    prefs.add(awaited("voice_insert", true, tr("Insert text while speaking")), s.voiceInsert);
    prefs.add(awaited("voice_prefer_on_device", false, tr("Prefer on-device recognition")), s.preferOnDevice);
    prefs.add(awaited("voice_duplex_barge_in_enabled", false, tr("Let me interrupt while it's talking (experimental)")),
              s.voiceDuplexBargeInEnabled);
    prefs.add(awaited("voice_conversation_mode_enabled", false), s.voiceConversationModeEnabled);
    prefs.add(awaited("voice_duplex_partial_transcripts_enabled", true, tr("Show partial transcripts")),
              s.voiceDuplexPartialTranscriptsEnabled);
    prefs.add(awaited("voice_duplex_forced_finalize_ms", 500), s.voiceDuplexForcedFinalizeMs);
    prefs.add(awaited("voice_conversation_idle_timeout_s", 900), s.voiceConversationIdleTimeoutS);
    prefs.add(awaited("voice_conversation_max_session_s", 3600), s.voiceConversationMaxSessionS);
    prefs.add(awaited("supertonic_available", false), s.supertonicAvailable);
    prefs.add(awaited("chatterbox_installed", false), s.chatterboxInstalled);
}

void AudioPrefsModel::start(std::function<QCoro::Task<>(CancelToken)> work)
{
    m_requests->run(PaneAction::quietly(std::move(work)));
}

void AudioPrefsModel::appear()
{
    if (m_viewModel && !m_viewModel->isLoading())
        loadFromPreferences();
    start([this](CancelToken token) { return loadReachyStatusTask(token); });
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
    // The voice lists first: the declared voices are read against them.
    const QJsonObject prefs = vm.prefs();
    const std::optional<QStringList> supertonic = strictTextArray(prefs.value(QLatin1String("supertonic_voices")));
    s.supertonicVoices = supertonic && !supertonic->isEmpty() ? *supertonic : AudioPrefsTexts::defaultSupertonicVoices();
    const QJsonValue chatterbox = prefs.value(QLatin1String("chatterbox_voices"));
    s.chatterboxVoices.clear();
    if (chatterbox.isArray()) {
        const QJsonArray array = chatterbox.toArray();
        for (const QJsonValue& element : array)
            if (const auto profile = AudioPrefsTexts::chatterboxVoiceProfile(element.toObject()); element.isObject() && profile)
                s.chatterboxVoices.append(*profile);
    }
    m_preferences->load();
    const QString engine = vm.preferenceString(QStringLiteral("tts_engine"), QString());
    if (AudioPrefsTexts::isKnownEngine(engine))
        s.ttsEngine = engine;
    else
        s.ttsEngine = vm.preferenceBool(QStringLiteral("use_supertonic_tts"), true) ? QStringLiteral("supertonic")
                                                                                    : QStringLiteral("apple");
    // The main window reads the mirror; only preferences that really came from the backend may
    // change it, so a failed first load never switches the voice workspace off.
    if (vm.preferencesLoadToken() > 0)
        setUserDefault(QString::fromLatin1(kConversationModeDefault), s.voiceConversationModeEnabled);
    if (startTasks && s.ttsEngine == QLatin1String("mlx_audio"))
        refreshMlxAudioStatus();
    // An engine that is not there is shown as the one that will speak; the stored choice stays
    // as it is, so the engine comes back once it is installed.
    if (!s.supertonicAvailable && s.ttsEngine == QLatin1String("supertonic"))
        s.ttsEngine = QStringLiteral("apple");
    if (!s.chatterboxInstalled && s.ttsEngine == QLatin1String("chatterbox"))
        s.ttsEngine = s.supertonicAvailable ? QStringLiteral("supertonic") : QStringLiteral("apple");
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
    start([this, changes](CancelToken token) -> QCoro::Task<> {
        if (!m_viewModel)
            co_return;
        QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, changes);
        const bool accepted = co_await token.task(std::move(saving));
        // A refused save: the store has its old values back; show them rather than what was refused.
        if (!accepted)
            readPreferences(false);
        emit saveFinished(changes, accepted);
    });
}

void AudioPrefsModel::showAlert(const QString& text)
{
    m_state.alert.icon = QMessageBox::Warning;
    m_state.alert.show(QStringLiteral("Audio Settings"), text);
    emit changed();
}

void AudioPrefsModel::dismissAlert()
{
    if (!m_state.alert.shown)
        return;
    m_state.alert.dismiss();
    emit changed();
}

void AudioPrefsModel::setSupertonicSpeed(double speed)
{
    // The slider moves in tenths; keep the stored number free of binary noise.
    const double rounded = std::round(speed * 10.0) / 10.0;
    if (qFuzzyCompare(m_state.supertonicSpeed, rounded))
        return;
    m_preferences->set(QStringLiteral("supertonic_speed"), rounded);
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
    start([this, path](CancelToken token) { return importSupertonicTask(token, path); });
}

void AudioPrefsModel::importChatterboxVoice(const QString& path)
{
    m_state.isImportingVoice = true;
    emit changed();
    start([this, path](CancelToken token) { return importChatterboxTask(token, path); });
}

QCoro::Task<> AudioPrefsModel::importSupertonicTask(CancelToken token, QString path)
{
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("tts/import_voice"),
                           .body = QJsonObject{{QStringLiteral("path"), path}}, .timeout = kSupertonicImportTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    m_state.isImportingVoice = false;
    if (!reply.sent || !reply.status) {
        // An import that never reached the backend says so rather than ending silently.
        showAlert(QStringLiteral("Import failed: ") + backendFailureText(reply));
        emit importFinished();
        co_return;
    }
    const QJsonObject body = reply.jsonObject();
    const std::optional<QStringList> voices = strictTextArray(body.value(QLatin1String("supertonic_voices")));
    if (body.value(QLatin1String("ok")) != QJsonValue(true) || !voices) {
        const QJsonValue message = body.value(QLatin1String("message"));
        showAlert(message.isString() && !message.toString().isEmpty() ? message.toString() : kImportFailedText);
        emit importFinished();
        co_return;
    }
    m_state.supertonicVoices = *voices;
    if (const std::optional<QString> voiceID = optionalStringMember(body, QStringLiteral("voice_id")))
        m_preferences->set(QStringLiteral("supertonic_voice"), *voiceID);
    emit changed();
    emit importFinished();
}

QCoro::Task<> AudioPrefsModel::importChatterboxTask(CancelToken token, QString path)
{
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("tts/chatterbox/import_voice"),
                           .body = QJsonObject{{QStringLiteral("path"), path}}, .timeout = kChatterboxImportTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    m_state.isImportingVoice = false;
    if (!reply.sent || !reply.status) {
        showAlert(QStringLiteral("Import failed: ") + backendFailureText(reply));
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
            if (const QString voiceID = stringMember(body, QStringLiteral("voice_id")); !voiceID.isEmpty())
                m_preferences->set(QStringLiteral("chatterbox_voice"), voiceID);
            if (const QString warning = stringMember(body, QStringLiteral("warning")); !warning.isEmpty())
                showAlert(warning);
        } else {
            showAlert(stringMember(body, QStringLiteral("message"), kImportFailedText));
        }
    }
    emit changed();
    emit importFinished();
}
