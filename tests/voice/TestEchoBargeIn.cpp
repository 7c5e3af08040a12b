#include "EchoTestSupport.h"
#include "VoiceTestSupport.h"

#include "app/StaticBackendEndpoint.h"
#include "platform/AudioCapture.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SystemVoice.h"
#include "platform/WavAudio.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/ChatDuplexSession.h"
#include "voice/TTSManager.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoPipeline.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <random>

namespace {

// The room of the test: what the speaker plays reaches the microphone again through a short echo
// path, and from `talkAfter` into a reply the user talks over it. Time is the microphone's: the
// speaker finishes a clip once the microphone has heard all of it.
struct EchoRoom
{
    static constexpr double kRate = 48000;

    std::vector<float> echo;   // what the microphone hears of the clip, from its start
    qint64 playStart = -1;     // microphone position at which the clip started
    qint64 position = 0;       // microphone samples delivered so far
    // Whole frames of the canceller and a little more: the delay lock places the echo to the
    // nearest frame, and the filter only reaches echo that arrives at or after the locked delay.
    qint64 delay = 6 * 512 + 40;
    qint64 talkAfter = -1;     // microphone samples into the reply when the user starts talking
    std::vector<float> voice = echoTestNearVoice(qint64(3 * kRate), kRate, 0.2f);
    qint64 stoppedAt = -1;     // microphone position at which the speaker was stopped
    int clipsStarted = 0;
    std::function<void()> finishClip;

    static EchoRoom& shared()
    {
        static EchoRoom room;
        return room;
    }

    void reset(qint64 talkAfterSamples)
    {
        echo.clear();
        playStart = -1;
        talkAfter = talkAfterSamples;
        stoppedAt = -1;
        clipsStarted = 0;
        finishClip = nullptr;
    }

    // One microphone buffer: the echo, the user if talking, and a quiet noise floor.
    QVector<float> nextBuffer(std::mt19937& random)
    {
        std::normal_distribution<float> hiss(0.0f, 0.0005f);
        QVector<float> buffer(AudioCapture::kFramesPerBuffer);
        for (qsizetype i = 0; i < buffer.size(); ++i) {
            const qint64 at = position + i;
            float sample = hiss(random);
            if (playStart >= 0 && at - playStart < qint64(echo.size()))
                sample += echo[size_t(at - playStart)];
            const qint64 intoTalk = playStart >= 0 && talkAfter >= 0 ? at - playStart - talkAfter : -1;
            if (intoTalk >= 0 && intoTalk < qint64(voice.size()))
                sample += voice[size_t(intoTalk)];
            buffer[i] = sample;
        }
        position += buffer.size();
        if (playStart >= 0 && !echo.empty() && position - playStart >= qint64(echo.size()) && finishClip)
            std::exchange(finishClip, nullptr)();
        return buffer;
    }
};

} // namespace

// A microphone at 48 kHz in the room: one buffer per event-loop turn, like a real device.
class EchoRoomCapture final : public AudioCapture
{
    Q_OBJECT
public:
    std::optional<QString> start() override
    {
        m_running = true;
        scheduleNext(++m_run);
        return std::nullopt;
    }
    void stop() override
    {
        m_running = false;
        ++m_run;
    }
    bool isRunning() const override { return m_running; }
    double sampleRate() const override { return EchoRoom::kRate; }

private:
    void scheduleNext(quint64 run)
    {
        QTimer::singleShot(1, this, [this, run] {
            if (run != m_run || !m_running)
                return;
            deliver(EchoRoom::shared().nextBuffer(m_random), EchoRoom::kRate);
            scheduleNext(run);
        });
    }

    bool m_running = false;
    quint64 m_run = 0;
    std::mt19937 m_random{7};
};

// The speaker: a clip plays into the room until the microphone has heard it.
class EchoRoomPlayer final : public AudioClipPlayer
{
    Q_OBJECT
public:
    bool play(const WavAudio& clip) override
    {
        EchoRoom& room = EchoRoom::shared();
        const QVector<float> channel = clip.firstChannel();
        const std::vector<float> played = resampleLinear(std::vector<float>(channel.begin(), channel.end()),
                                                         clip.sampleRate, EchoRoom::kRate);
        room.echo = echoTestRoom(played, room.delay, qint64(played.size()) + room.delay + 100);
        room.playStart = room.position;
        ++room.clipsStarted;
        m_playing = true;
        QPointer<EchoRoomPlayer> self(this);
        room.finishClip = [self] {
            if (self && self->m_playing) {
                self->m_playing = false;
                emit self->finished(true);
            }
        };
        return true;
    }
    void stop() override
    {
        EchoRoom& room = EchoRoom::shared();
        if (m_playing && room.stoppedAt < 0)
            room.stoppedAt = room.position;
        m_playing = false;
        room.echo.clear();
        room.finishClip = nullptr;
    }
    bool isPlaying() const override { return m_playing; }

private:
    bool m_playing = false;
};

// Talking over a spoken reply interrupts it: the voice session against the stand-in, the reply
// synthesised by the stand-in and played into a simulated room whose microphone hears it back.
class TestEchoBargeIn : public QObject
{
    Q_OBJECT

private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    std::unique_ptr<ChatDuplexSession> startedSession(const QString& threadID)
    {
        auto session = std::make_unique<ChatDuplexSession>();
        session->start(m_endpoint.get(), threadID, true);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("started")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(session->isCaptureRunning(), 10000);
        }();
        return session;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        AudioClipPlayer::setFactory([] { return std::make_unique<EchoRoomPlayer>(); });
        AudioCapture::setFactory([] { return std::make_unique<EchoRoomCapture>(); });
        SpeechRecognizer::setFactory([] { return std::make_unique<ScriptedSpeechRecognizer>(); });
        SystemVoice::setFactory([] { return std::make_unique<ScriptedSystemVoice>(); });
        const QJsonObject prefs{{"tts_engine", "supertonic"},
                                {"voice_duplex_barge_in_enabled", true},
                                {"speak_agent_replies", false}};
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "preferences", prefs).first, 200);
    }

    void cleanupTestCase()
    {
        AudioClipPlayer::setFactory({});
        AudioCapture::setFactory({});
        SpeechRecognizer::setFactory({});
        SystemVoice::setFactory({});
    }

    void talkingOverTheReplyInterruptsIt_data()
    {
        QTest::addColumn<double>("talkAfterSeconds");
        QTest::newRow("the user talks over the reply") << 4.5;
        QTest::newRow("only the echo") << -1.0;
    }

    void talkingOverTheReplyInterruptsIt()
    {
        QFETCH(double, talkAfterSeconds);
        EchoRoom& room = EchoRoom::shared();
        room.reset(talkAfterSeconds < 0 ? -1 : qint64(talkAfterSeconds * EchoRoom::kRate));
        auto session = startedSession(QStringLiteral("voice-echo-barge"));

        // A reply whose first sentence takes several seconds to say.
        const QString sentence = QStringLiteral(
            "This is a deliberately long first sentence of the spoken reply, so that the person who listens "
            "has plenty of time to start talking over it before it comes to an end. ");
        session->handleForwardedChatEvent(QVariantMap{{"type", "chunk"}, {"text", sentence}});
        QTRY_COMPARE_WITH_TIMEOUT(room.clipsStarted, 1, 30000);
        QVERIFY(session->bargeInWatchActive());
        session->handleForwardedChatEvent(QVariantMap{{"type", "message_update"}, {"text", sentence.trimmed()}});
        QTRY_COMPARE_WITH_TIMEOUT(session->statusDetail(), QStringLiteral("Agent speaking\u2026 (say something to interrupt)"),
                                  10000);
        const qint64 clipLength = qint64(room.echo.size());
        QVERIFY2(clipLength > qint64(6.5 * EchoRoom::kRate), qPrintable(QString::number(clipLength)));

        if (talkAfterSeconds >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("barge_in_aec")), 20000);
            const QStringList reasons = session->transitionReasons();
            QCOMPARE(reasons.mid(reasons.indexOf(QStringLiteral("barge_in_aec")), 2),
                     (QStringList{QStringLiteral("barge_in_aec"), QStringLiteral("interrupted")}));
            QCOMPARE(session->sessionState(), VoiceSessionState::listening);
            QVERIFY(!session->bargeInWatchActive());
            QVERIFY(!VoiceEchoPipeline::shared().isArmed());
            QTRY_VERIFY_WITH_TIMEOUT(!TTSManager::shared().isSpeaking(), 5000);
            // The speaker stopped only after the user started talking, within a second of it.
            const qint64 talkedFor = room.stoppedAt - room.playStart - room.talkAfter;
            QVERIFY2(talkedFor >= qint64(0.3 * EchoRoom::kRate) && talkedFor < qint64(1.0 * EchoRoom::kRate),
                     qPrintable(QString::number(double(talkedFor) / EchoRoom::kRate)));
            QVERIFY(session->hasRecognitionTask());
        } else {
            // The reply plays to its end: the echo alone never interrupts it.
            QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
            QVERIFY2(!session->transitionReasons().contains(QStringLiteral("barge_in_aec")),
                     qPrintable(session->transitionReasons().join(',')));
            QCOMPARE(room.stoppedAt, qint64(-1));
            QVERIFY(room.position - room.playStart >= clipLength);
        }
        session->stop();
    }
};

KAVO_TEST(TestEchoBargeIn)
#include "TestEchoBargeIn.moc"
