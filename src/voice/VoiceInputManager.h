#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class AudioCapture;
class BackendEndpoint;
class SpeechRecognizer;

// Dictation into a text field: the chat composer and the quick panel each own one. Speech is
// recognised on this computer (no audio leaves it); the owner gets the text live (insert mode)
// or once at the end, and failures as sentences for the user. Only "voice_prefs" is read from
// the backend.
class VoiceInputManager : public QObject
{
    Q_OBJECT
public:
    enum class VoiceState { idle, listening, processing };
    Q_ENUM(VoiceState)

    explicit VoiceInputManager(QObject* parent = nullptr);
    ~VoiceInputManager() override;

    VoiceState state() const { return m_state; }
    const QString& transcript() const { return m_transcript; }
    const QString& statusCaption() const { return m_statusCaption; }

    bool insertMode = true;
    bool pushToTalk = false;
    bool preferOnDevice = false;
    bool autoSendOnRelease = false;
    std::function<QString()> threadIDProvider;
    std::function<void(const QString&)> onTranscript;
    std::function<void(const QString&)> onAutoSend;
    std::function<void(const QString&)> onFailure;

    BackendEndpoint* backend() const;
    // The recogniser made for the current locale; none where it cannot recognise.
    SpeechRecognizer* recognizer() const { return m_recognizer.get(); }

    // Reads "voice_prefs" (a 2xx JSON object only; anything else keeps the settings).
    void loadPreferences(BackendEndpoint* backend);
    QCoro::Task<> loadPreferences(CancelToken token, BackendEndpointRef backend);
    // Applies one "voice_prefs" object; push-to-talk settings wait while dictation runs.
    void applyPreferences(const QJsonObject& prefs);
    bool isLoadingPreferences() const { return m_prefsTask.isRunning(); }

    void startListening();
    void finishListening();
    void stopListening();
    // Permission prompts do not exist here: nothing is ever refused.
    std::optional<QString> permissionProblem() const { return std::nullopt; }

    // A field's text while dictating into it: what it held before dictation started, then the
    // recognised words; later results replace only the dictated part.
    static QString composeDictatedText(const QString& before, const QString& transcript);
    // The failure sentence of a recognition error.
    static QString failureSentence(const QString& domain, int code, const QString& description);
    // Whether an error means speech recognition is switched off rather than a passing fault.
    static bool isDictationDisabledError(const QString& domain, int code, const QString& description);

signals:
    void stateChanged();
    void transcriptChanged();
    void statusCaptionChanged();

private:
    void handleResult(const QString& text, bool isFinal);
    void handleFailure(const QString& domain, int code, const QString& description);
    void finish();
    void tearDown();
    void setState(VoiceState state);
    void setTranscript(const QString& text);
    void setStatusCaption(const QString& text);
    void fail(const QString& sentence);

    VoiceState m_state = VoiceState::idle;
    QString m_transcript;
    QString m_statusCaption;
    BackendEndpointRef m_backend;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<AudioCapture> m_capture;
    bool m_taskRunning = false;
    OwnedTask m_prefsTask;
};
