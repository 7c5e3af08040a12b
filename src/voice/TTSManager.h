#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class AudioClipPlayer;
class BackendEndpoint;
class QNetworkAccessManager;
class SpeechWait;
class SystemVoice;

// The application's one speech output. It reads replies aloud (the read-aloud mode, when the
// backend preference "speak_agent_replies" is on) and speaks the hands-free conversation's
// replies (the voice mode): the text is cut into pieces, each synthesised by the backend into
// WAV audio and played here or on the desktop robot, with the system voice as the fallback.
// Every stop raises `playbackGeneration`; every asynchronous step compares it after each await
// and drops stale work. Start and end of speech are posted as "KavoTTSPlaybackStateChanged".
// Lives on the GUI thread.
class TTSManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxWAVBytes = 26'214'400;

    static TTSManager& shared();
    explicit TTSManager(QObject* parent = nullptr);
    ~TTSManager() override;

    struct PrefetchedVoiceChunk
    {
        QString packText;
        QByteArray data;
        QString engine;
    };
    // (audio, status, engine): status -1 when there was no HTTP reply.
    struct SynthesisResult
    {
        QByteArray data;
        int status = -1;
        QString engine;
        bool isAudio() const { return status == 200 && !data.isEmpty(); }
    };
    struct SpeakOptions
    {
        bool readAloud = true;
        std::optional<QJsonObject> preferences;
        bool singleChunk = false;
        bool packChunks = false;
        std::optional<int> supertonicTotalSteps;
        std::optional<int> packMaxChars;
        std::optional<PrefetchedVoiceChunk> prefetched;
    };

    // ---- Text and requests ----
    static QStringList splitSentences(const QString& text, int maxChunks);
    static QStringList packSentences(const QString& text, int maxChars, int maxPieces);
    static std::optional<QJsonObject> synthesizeRequestBody(const QString& engine, const QString& text,
                                                             const QJsonObject& prefs);
    static QString synthesizeErrorText(const QByteArray& body);
    static std::chrono::milliseconds synthesisTimeout(const QString& engine, bool isChunk);
    // The engine the preferences choose: "apple", "supertonic", "chatterbox" or "mlx_audio".
    static QString chooseEngine(const QJsonObject& prefs);
    QCoro::Task<SynthesisResult> synthesizeWAV(CancelToken token, QString text, QString engine, QJsonObject prefs,
                                               QUrl baseURL, QString authToken, quint64 generation, bool forRobot,
                                               bool isChunk);

    // ---- Playback ----
    void postPlaybackState(bool active, const QString& source, std::optional<quint64> generation = std::nullopt);
    QCoro::Task<bool> playWAVAwaitingFinish(CancelToken token, QByteArray data, quint64 generation, bool publishStart,
                                            bool publishEnd);
    QCoro::Task<bool> speakWithAppleTTS(CancelToken token, QString text, QString voiceIdentifier, bool awaitFinish);

    // ---- Robot ----
    QCoro::Task<bool> fetchRobotRouting(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<bool> playOnRobot(CancelToken token, QByteArray data, QUrl baseURL, QString authToken,
                                  quint64 generation, bool isLastChunk);
    QCoro::Task<> sendRobotStop(CancelToken token, QUrl stopURL, QString authToken, quint64 command);
    // The next media command number: above the last one and at least the time in milliseconds.
    quint64 nextRobotCommand();

    // ---- Speaking ----
    bool isSpeaking() const;
    void stopSpeaking(bool notify);
    QCoro::Task<bool> speak(CancelToken token, QString text, BackendEndpointRef backend, SpeakOptions options);
    QCoro::Task<bool> speakChunks(CancelToken token, QStringList chunks, QString engine, QJsonObject prefs,
                                  QUrl baseURL, QString authToken, quint64 generation, bool routeToRobot,
                                  bool readAloud, std::optional<PrefetchedVoiceChunk> prefetched);
    // Audio of the first piece of a reply's remainder (or the whole remainder), synthesised ahead
    // while the reply's first sentence plays; nothing on any failure.
    QCoro::Task<std::optional<PrefetchedVoiceChunk>> prefetchRemainderChunk(CancelToken token, QString text,
                                                                           BackendEndpointRef backend,
                                                                           std::optional<QJsonObject> prefs,
                                                                           int maxChars, bool wholeText);
    // A finished chat reply, read aloud when the preferences say so (the chat's hook).
    void speakAgentReply(const QString& text, BackendEndpoint* backend);
    // Installs the chat's read-aloud hook.
    static void installChatReadAloud();

    quint64 playbackGeneration() const { return m_playbackGeneration; }
    bool suppressPlaybackInactiveNotify() const { return m_suppressPlaybackInactiveNotify; }
    bool chunkedSpeakActive() const { return m_chunkedSpeakActive; }
    bool robotPlaybackActive() const { return m_robotPlaybackActive; }
    const std::optional<QUrl>& robotStopURL() const { return m_robotStopURL; }
    quint64 reachyMediaCmd() const { return m_reachyMediaCmd; }
    QString lastVoiceTTSEngine = QStringLiteral("none");
    QString lastVoiceTTSError;
    bool lastVoiceSpeakCompletedFully = false;
    QSet<QUuid> chatDuplexSessionOwners;
    // Test seam: how long the robot path waits at most (seconds), normally 60.
    double robotMaxPlaySeconds = 60.0;

signals:
    // Every playback-state post, also on the notification centre.
    void playbackStateChanged(bool active, const QString& source, quint64 generation);

private:
    QCoro::Task<SynthesisResult> postSynthesis(CancelToken token, QJsonObject body, QUrl baseURL, QString authToken,
                                               std::chrono::milliseconds timeout);
    QCoro::Task<bool> appleFallback(CancelToken token, QStringList chunks, QJsonObject prefs);
    void resolveAppleStart(SystemVoice* synthesizer, bool started);
    void handlePlayerEnd(AudioClipPlayer* player, bool ok, const char* source);
    void handleSynthesizerFinished(SystemVoice* synthesizer, bool finished);
    void dropPlayer();
    void dropSynthesizer();
    bool isCurrent(quint64 generation) const { return generation == m_playbackGeneration; }

    QNetworkAccessManager* m_session = nullptr;
    std::unique_ptr<AudioClipPlayer, void (*)(AudioClipPlayer*)> m_ttsPlayer;
    quint64 m_ttsPlayerGeneration = 0;
    std::unique_ptr<SystemVoice, void (*)(SystemVoice*)> m_ttsSynthesizer;
    std::shared_ptr<SpeechWait> m_appleSpeakStart;
    std::shared_ptr<SpeechWait> m_appleSpeakFinish;
    std::shared_ptr<SpeechWait> m_wavFinish;
    bool m_suppressPlaybackInactiveNotify = false;
    bool m_chunkedSpeakActive = false;
    quint64 m_playbackGeneration = 0;
    bool m_robotPlaybackActive = false;
    std::optional<QUrl> m_robotStopURL;
    QString m_robotAuthToken;
    quint64 m_reachyMediaCmd = 0;
    std::shared_ptr<SpeechWait> m_pendingRobotStop;
    OwnedTask m_robotStopTask;
    OwnedTask m_readAloudTask;
};
