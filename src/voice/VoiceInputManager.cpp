#include "voice/VoiceInputManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "platform/AudioCapture.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/SpeechRecognizer.h"
#include "voice/VoicePreferenceValues.h"

KAVO_LOGGING_CATEGORY(lcVoiceInputManager, "VoiceInputManager")

VoiceInputManager::VoiceInputManager(QObject* parent)
    : QObject(parent), m_recognizer(SpeechRecognizer::makeForCurrentLocale())
{
    if (m_recognizer) {
        connect(m_recognizer.get(), &SpeechRecognizer::result, this, &VoiceInputManager::handleResult);
        connect(m_recognizer.get(), &SpeechRecognizer::failed, this, &VoiceInputManager::handleFailure);
    }
}

VoiceInputManager::~VoiceInputManager()
{
    tearDown();
}

// ---- Preferences ----------------------------------------------------------------------------

void VoiceInputManager::loadPreferences(BackendEndpoint* backend)
{
    const BackendEndpointRef target(backend);
    m_prefsTask.start([this, target](CancelToken token) { return loadPreferences(token, target); });
}

QCoro::Task<> VoiceInputManager::loadPreferences(CancelToken token, BackendEndpointRef backend)
{
    m_backend = backend;
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!connection)
        co_return;
    const std::optional<QUrl> url = backendURL(QStringLiteral("voice_prefs"), connection->baseURL);
    if (!url)
        co_return;
    BackendRequest request = makeBackendRequest(*connection, *url);
    const QPointer<QNetworkAccessManager> session(sharedLoopbackSession());
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    // Only a successful reply counts: an error body never replaces the settings.
    if (!reply.isSuccess() || !reply.data)
        co_return;
    const std::optional<QJsonObject> prefs = jsonObjectOf(*reply.data);
    if (prefs)
        applyPreferences(*prefs);
}

void VoiceInputManager::applyPreferences(const QJsonObject& prefs)
{
    insertMode = voiceFlag(prefs, QStringLiteral("voice_insert"), true);
    preferOnDevice = voiceFlag(prefs, QStringLiteral("voice_prefer_on_device"), false);
    if (m_state != VoiceState::idle)
        return;
    pushToTalk = voiceFlag(prefs, QStringLiteral("voice_push_to_talk"), false);
    autoSendOnRelease = voiceFlag(prefs, QStringLiteral("voice_auto_send_on_release"), pushToTalk);
}

// ---- Dictation ------------------------------------------------------------------------------

void VoiceInputManager::startListening()
{
    if (m_state != VoiceState::idle)
        return;
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        qCCritical(lcVoiceInputManager) << "Speech recognizer not available";
        fail(QStringLiteral("Speech recognition unavailable for this system or locale"));
        return;
    }
    m_capture = AudioCapture::make();
    SpeechRecognizer* recognizer = m_recognizer.get();
    m_capture->setBufferHandler(
        [recognizer](const QVector<float>& samples, double rate) { recognizer->appendAudio(samples, rate); });
    m_recognizer->startUtterance();
    m_taskRunning = true;
    if (const std::optional<QString> problem = m_capture->start()) {
        qCCritical(lcVoiceInputManager).noquote() << "Audio engine failed to start:" << Log::privateValue(*problem);
        tearDown();
        fail(QStringLiteral("Could not start microphone for dictation"));
        return;
    }
    setState(VoiceState::listening);
    setStatusCaption(QString());
    setTranscript(QString());
}

void VoiceInputManager::finishListening()
{
    if (m_state != VoiceState::listening)
        return;
    setState(VoiceState::processing);
    if (m_capture)
        m_capture->stop();
    if (m_recognizer)
        m_recognizer->endAudio();
}

void VoiceInputManager::stopListening()
{
    tearDown();
    setState(VoiceState::idle);
    setTranscript(QString());
    setStatusCaption(QString());
}

void VoiceInputManager::handleResult(const QString& text, bool isFinal)
{
    if (!m_taskRunning)
        return;
    setTranscript(text);
    if (insertMode && onTranscript)
        onTranscript(text);
    if (isFinal)
        finish();
}

void VoiceInputManager::handleFailure(const QString& domain, int code, const QString& description)
{
    if (!m_taskRunning)
        return;
    fail(failureSentence(domain, code, description));
    finish();
}

void VoiceInputManager::finish()
{
    const QString text = m_transcript.trimmed();
    tearDown();
    setState(VoiceState::idle);
    setStatusCaption(QString());
    if (text.isEmpty())
        return;
    if (!insertMode && onTranscript)
        onTranscript(text);
    if (pushToTalk && autoSendOnRelease && onAutoSend)
        onAutoSend(text);
}

void VoiceInputManager::tearDown()
{
    if (m_capture) {
        m_capture->stop();
        m_capture.reset();
    }
    if (m_taskRunning && m_recognizer)
        m_recognizer->cancel();
    m_taskRunning = false;
}

void VoiceInputManager::fail(const QString& sentence)
{
    if (onFailure)
        onFailure(sentence);
}

// ---- Texts ----------------------------------------------------------------------------------

QString VoiceInputManager::composeDictatedText(const QString& before, const QString& transcript)
{
    if (before.isEmpty())
        return transcript;
    if (transcript.isEmpty())
        return before;
    return before.back().isSpace() ? before + transcript : before + QLatin1Char(' ') + transcript;
}

bool VoiceInputManager::isDictationDisabledError(const QString& domain, int code, const QString& description)
{
    if (domain == QLatin1String(SpeechRecognizer::kDisabledDomain) && code == SpeechRecognizer::kDisabledCode)
        return true;
    return ChatVoiceAlerts::isDictationDisabledMessage(description);
}

QString VoiceInputManager::failureSentence(const QString& domain, int code, const QString& description)
{
    if (isDictationDisabledError(domain, code, description))
        return ChatVoiceAlerts::dictationDefaultText();
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Voice input failed to start.");
    return QStringLiteral("Voice input failed: ") + trimmed;
}

// ---- State ----------------------------------------------------------------------------------

void VoiceInputManager::setState(VoiceState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void VoiceInputManager::setTranscript(const QString& text)
{
    if (text == m_transcript)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void VoiceInputManager::setStatusCaption(const QString& text)
{
    if (text == m_statusCaption)
        return;
    m_statusCaption = text;
    emit statusCaptionChanged();
}

BackendEndpoint* VoiceInputManager::backend() const
{
    return m_backend;
}
