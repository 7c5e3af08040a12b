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
#include "voice/DuplexCaptureTap.h"
#include "voice/VoiceCaptureThread.h"
#include "voice/TTSManager.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoPipeline.h"

#include <QMutex>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

class EchoRoomCapture;

namespace {

// The room of the test: what the speaker plays reaches the microphone again through a short echo
// path, and from `talkAfter` into a reply the user talks over it. Time is the microphone's, and
// the test's clock (`EchoRoomClock`) is the only thing that moves it: the speaker finishes a clip
// once the microphone has heard all of it. The microphone runs on the capture thread and the
// speaker on the GUI thread, so both go through `lock`.
struct EchoRoom
{
    static constexpr double kRate = 48000;

    QMutex lock;
    std::vector<float> echo;   // what the microphone hears of the clip, from its start
    qint64 playStart = -1;     // microphone position at which the clip started
    qint64 position = 0;       // microphone samples delivered so far
    // The echo arrives this long after the played audio (samples).
    qint64 delay = 6 * 512 + 40;
    qint64 talkAfter = -1;     // microphone samples into the reply when the user starts talking
    std::vector<float> voice = echoTestNearVoice(qint64(3 * kRate), kRate, 0.2f);
    qint64 stoppedAt = -1;     // microphone position at which the speaker was stopped
    int clipsStarted = 0;
    std::function<void()> finishClip;
    // How long the speaker holds the GUI thread as a clip starts, as a crowded machine may (ms).
    int stallAtClipStart = 0;
    // The clock stands still from the start of a clip until the test lets it run on, and stops
    // once the microphone has heard this much (-1: no limit).
    bool heldAtClipStart = false;
    qint64 runLimit = -1;
    // The microphone while it runs; set and cleared on the capture thread, while the GUI thread
    // waits for its start or stop.
    EchoRoomCapture* microphone = nullptr;

    static EchoRoom& shared()
    {
        static EchoRoom room;
        return room;
    }

    void reset(qint64 talkAfterSamples, qint64 echoDelay, int stallMs = 0)
    {
        QMutexLocker locker(&lock);
        stallAtClipStart = stallMs;
        echo.clear();
        playStart = -1;
        talkAfter = talkAfterSamples;
        delay = echoDelay;
        stoppedAt = -1;
        clipsStarted = 0;
        finishClip = nullptr;
        heldAtClipStart = false;
        runLimit = -1;
    }

    // Lets the clock run on after the start of a clip, until the microphone has heard `limit`
    // samples of the reply (-1: on to its end and beyond).
    void runOn(qint64 limitIntoReply = -1)
    {
        QMutexLocker locker(&lock);
        heldAtClipStart = false;
        runLimit = limitIntoReply < 0 || playStart < 0 ? -1 : playStart + limitIntoReply;
    }

    // Whether the clock may deliver one more buffer.
    bool clockMayRun()
    {
        QMutexLocker locker(&lock);
        return !heldAtClipStart && (runLimit < 0 || position < runLimit);
    }

    // One microphone buffer: the echo, the user if talking, and a quiet noise floor.
    QVector<float> nextBuffer(std::mt19937& random)
    {
        std::normal_distribution<float> hiss(0.0f, 0.0005f);
        QVector<float> buffer(AudioCapture::kFramesPerBuffer);
        std::function<void()> finished;
        {
            QMutexLocker locker(&lock);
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
                finished = std::exchange(finishClip, nullptr);
            // Only posts to the speaker's thread, so it may run under the lock (which keeps the
            // speaker from going away meanwhile).
            if (finished)
                finished();
        }
        return buffer;
    }
};

} // namespace

// A microphone at 48 kHz in the room, living and delivering on the capture thread. It hears the
// room only when the test's clock hands it buffers, and the GUI thread waits while it hears them:
// nothing the GUI thread does (noting where the microphone is, starting a clip, handing the reply
// over as the echo reference) falls between two buffers by chance, and no stall of either thread
// changes what the microphone hears.
class EchoRoomCapture final : public AudioCapture
{
    Q_OBJECT
public:
    std::optional<QString> start() override
    {
        m_running = true;
        m_thread = QThread::currentThread();
        QMutexLocker locker(&EchoRoom::shared().lock);
        EchoRoom::shared().microphone = this;
        return std::nullopt;
    }
    void stop() override
    {
        m_running = false;
        QMutexLocker locker(&EchoRoom::shared().lock);
        if (EchoRoom::shared().microphone == this)
            EchoRoom::shared().microphone = nullptr;
    }
    bool isRunning() const override { return m_running; }
    double sampleRate() const override { return EchoRoom::kRate; }

    // On the capture thread: the next `count` buffers of the room, or fewer once the clock must
    // stop (unless `pastTheClock`).
    void hear(int count, bool pastTheClock)
    {
        for (int i = 0; i < count && m_running && (pastTheClock || EchoRoom::shared().clockMayRun()); ++i)
            deliver(EchoRoom::shared().nextBuffer(m_random), EchoRoom::kRate);
    }

    // The thread the capture was started and delivers on (for the tests).
    static inline std::atomic<QThread*> m_thread{nullptr};

private:
    bool m_running = false;
    std::mt19937 m_random{7};
};

// The room's clock, on the GUI thread: every turn of its timer the microphone hears a few
// buffers, with the GUI thread waiting, so the room runs faster than real time even on a crowded
// machine and the speaker's clip ends well before the playback's own deadline.
class EchoRoomClock final : public QObject
{
    Q_OBJECT
public:
    EchoRoomClock()
    {
        connect(&m_timer, &QTimer::timeout, this, [] { advance(4, false); });
        m_timer.start(2);
    }

    // The microphone hears `count` buffers now, on its thread, while this thread waits.
    static void advance(int count, bool pastTheClock)
    {
        EchoRoomCapture* microphone = nullptr;
        {
            QMutexLocker locker(&EchoRoom::shared().lock);
            microphone = EchoRoom::shared().microphone;
        }
        // Only the GUI thread starts and stops the microphone, so it stays while this waits.
        if (microphone)
            QMetaObject::invokeMethod(
                microphone, [microphone, count, pastTheClock] { microphone->hear(count, pastTheClock); },
                Qt::BlockingQueuedConnection);
    }

private:
    QTimer m_timer;
};

// The speaker: a clip plays into the room until the microphone has heard it.
class EchoRoomPlayer final : public AudioClipPlayer
{
    Q_OBJECT
public:
    ~EchoRoomPlayer() override { stop(); }

    bool play(const WavAudio& clip) override
    {
        EchoRoom& room = EchoRoom::shared();
        // The clip starts now; the microphone hears nothing more until the test lets the clock run on.
        qint64 startedAt = 0;
        qint64 delay = 0;
        int stall = 0;
        {
            QMutexLocker locker(&room.lock);
            startedAt = room.position;
            delay = room.delay;
            stall = room.stallAtClipStart;
        }
        if (stall > 0)
            QThread::msleep(stall);
        const QVector<float> channel = clip.firstChannel();
        const std::vector<float> played = resampleLinear(std::vector<float>(channel.begin(), channel.end()),
                                                         clip.sampleRate, EchoRoom::kRate);
        std::vector<float> echo = echoTestRoom(played, delay, qint64(played.size()) + delay + 100);
        QMutexLocker locker(&room.lock);
        room.echo = std::move(echo);
        room.playStart = startedAt;
        room.heldAtClipStart = true;
        ++room.clipsStarted;
        m_playing = true;
        // Heard to its end on the capture thread; the speaker reports it on its own thread.
        EchoRoomPlayer* self = this;
        room.finishClip = [self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self->m_playing) {
                        self->m_playing = false;
                        emit self->finished(true);
                    }
                },
                Qt::QueuedConnection);
        };
        return true;
    }
    void stop() override
    {
        EchoRoom& room = EchoRoom::shared();
        QMutexLocker locker(&room.lock);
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
    std::unique_ptr<EchoRoomClock> m_clock;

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
        m_clock = std::make_unique<EchoRoomClock>();
        const QJsonObject prefs{{"tts_engine", "supertonic"},
                                {"voice_duplex_barge_in_enabled", true},
                                {"speak_agent_replies", false}};
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "preferences", prefs).first, 200);
    }

    // A row that failed half way leaves no reply playing into the next.
    void cleanup()
    {
        TTSManager::shared().stopSpeaking(false);
        EchoRoom::shared().runOn();
    }

    void cleanupTestCase()
    {
        m_clock.reset();
        AudioClipPlayer::setFactory({});
        AudioCapture::setFactory({});
        SpeechRecognizer::setFactory({});
        SystemVoice::setFactory({});
    }

    void talkingOverTheReplyInterruptsIt_data()
    {
        QTest::addColumn<double>("talkAfterSeconds");
        QTest::addColumn<qint64>("echoDelay");
        QTest::addColumn<bool>("busyGUI");
        QTest::addColumn<int>("stallAtClipStartMs");
        const qint64 frame = 512;
        QTest::newRow("the user talks over the reply") << 4.5 << 6 * frame + 40 << false << 0;
        QTest::newRow("only the echo") << -1.0 << 6 * frame + 40 << false << 0;
        // The GUI thread is held as the user starts talking: the capture thread keeps listening,
        // and the barge-in is found while the GUI thread is still held.
        QTest::newRow("the GUI thread is busy") << 4.5 << 6 * frame + 40 << true << 0;
        // A crowded machine holds the GUI thread as the reply starts: what the room hears, and
        // so where the canceller locks, is the same.
        QTest::newRow("the reply starts on a stalled GUI thread") << 4.5 << 6 * frame + 40 << false << 800;
    }

    void talkingOverTheReplyInterruptsIt()
    {
        QFETCH(double, talkAfterSeconds);
        QFETCH(qint64, echoDelay);
        QFETCH(bool, busyGUI);
        QFETCH(int, stallAtClipStartMs);
        EchoRoom& room = EchoRoom::shared();
        room.reset(talkAfterSeconds < 0 ? -1 : qint64(talkAfterSeconds * EchoRoom::kRate), echoDelay, stallAtClipStartMs);
        auto session = startedSession(QStringLiteral("voice-echo-barge"));
        // The microphone lives and delivers on the capture thread, not on the GUI thread.
        QThread* captureThread = EchoRoomCapture::m_thread.load();
        QVERIFY(captureThread);
        QVERIFY(captureThread != QThread::currentThread());
        QCOMPARE(session->captureThread()->capture()->thread(), captureThread);

        // Where in the reply barge-in is found, on the capture thread (microphone samples).
        std::atomic<qint64> bargeInFoundAt{-1};
        std::atomic<bool> bargeInFoundOnCaptureThread{false};
        // The delay the canceller had locked with the buffer in which the user starts talking,
        // read on the capture thread as that buffer is checked (-1: none locked).
        constexpr qint64 kTalkNotHeardYet = -2;
        std::atomic<qint64> lockedAtTalk{kTalkNotHeardYet};
        connect(session->captureTap(), &DuplexCaptureTap::echoChecked, session.get(),
                [&](double, bool bargeIn, quint64) {
                    QMutexLocker locker(&room.lock);
                    if (room.playStart >= 0 && room.talkAfter >= 0 && lockedAtTalk.load() == kTalkNotHeardYet
                        && room.position - room.playStart >= room.talkAfter)
                        lockedAtTalk = VoiceEchoPipeline::shared().lockedDelay().value_or(-1);
                    if (bargeIn && bargeInFoundAt.load() < 0) {
                        bargeInFoundOnCaptureThread = QThread::currentThread() == captureThread;
                        bargeInFoundAt = room.position - room.playStart;
                    }
                },
                Qt::DirectConnection);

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

        const auto heardIntoReply = [&room] {
            QMutexLocker locker(&room.lock);
            return room.position - room.playStart;
        };
        bool foundWhileHeld = false;
        if (busyGUI) {
            // From 0.15 s after the user starts talking the GUI thread is held until barge-in is
            // found (or the reply has been heard to its end): it only hands the microphone its
            // buffers and handles no event, so a capture that needs the GUI thread finds nothing
            // meanwhile.
            const qint64 holdFrom = room.talkAfter + qint64(0.15 * EchoRoom::kRate);
            room.runOn(holdFrom);
            QTRY_VERIFY_WITH_TIMEOUT(heardIntoReply() >= holdFrom, 30000);
            const qint64 heardBefore = heardIntoReply();
            QCOMPARE(bargeInFoundAt.load(), qint64(-1));
            while (bargeInFoundAt.load() < 0 && heardIntoReply() < clipLength)
                EchoRoomClock::advance(1, true);
            foundWhileHeld = bargeInFoundAt.load() >= 0;
            // The capture thread went on hearing the room while the GUI thread was held.
            QVERIFY(heardIntoReply() > heardBefore);
        }
        room.runOn();

        if (talkAfterSeconds >= 0) {
            if (!busyGUI) {
                // By the time the user talks, the canceller has locked at or before the echo.
                QTRY_VERIFY_WITH_TIMEOUT(lockedAtTalk.load() != kTalkNotHeardYet, 30000);
                QVERIFY2(lockedAtTalk.load() >= 0 && lockedAtTalk.load() <= echoDelay,
                         qPrintable(QString::number(lockedAtTalk.load())));
            }
            const auto state = [&] {
                QMutexLocker locker(&room.lock);
                return session->transitionReasons().join(',')
                    + QStringLiteral(" clips %1, heard %2 of %3").arg(room.clipsStarted).arg(room.position - room.playStart).arg(clipLength);
            };
            QTRY_VERIFY2_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("barge_in_aec")),
                                      qPrintable(state()), 20000);
            const QStringList reasons = session->transitionReasons();
            QCOMPARE(reasons.mid(reasons.indexOf(QStringLiteral("barge_in_aec")), 2),
                     (QStringList{QStringLiteral("barge_in_aec"), QStringLiteral("interrupted")}));
            QCOMPARE(session->sessionState(), VoiceSessionState::listening);
            QVERIFY(!session->bargeInWatchActive());
            QVERIFY(!VoiceEchoPipeline::shared().isArmed());
            QTRY_VERIFY_WITH_TIMEOUT(!TTSManager::shared().isSpeaking(), 5000);
            QVERIFY(bargeInFoundOnCaptureThread.load());
            QVERIFY(session->hasRecognitionTask());
            if (busyGUI) {
                // Found on the capture thread while the GUI thread was held.
                QVERIFY(foundWhileHeld);
            } else {
                // Barge-in was heard within a second of the user's talking, by the microphone's
                // time, and the speaker stopped only after it.
                QMutexLocker locker(&room.lock);
                const qint64 heardAfterTalk = bargeInFoundAt.load() - room.talkAfter;
                QVERIFY2(heardAfterTalk >= qint64(0.2 * EchoRoom::kRate) && heardAfterTalk < qint64(1.0 * EchoRoom::kRate),
                         qPrintable(QString::number(double(heardAfterTalk) / EchoRoom::kRate)));
                QVERIFY2(room.stoppedAt - room.playStart >= bargeInFoundAt.load(),
                         qPrintable(QString::number(room.stoppedAt - room.playStart - bargeInFoundAt.load())));
            }
        } else {
            // The reply plays to its end: the echo alone never interrupts it.
            QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
            QVERIFY2(!session->transitionReasons().contains(QStringLiteral("barge_in_aec")),
                     qPrintable(session->transitionReasons().join(',')));
            QCOMPARE(bargeInFoundAt.load(), qint64(-1));
            QMutexLocker locker(&room.lock);
            QCOMPARE(room.stoppedAt, qint64(-1));
            QVERIFY(room.position - room.playStart >= clipLength);
        }
        session->stop();
    }

    void stoppingMidCaptureIsClean()
    {
        // Sessions stopped and dropped while the microphone delivers, some with the echo pipeline
        // armed: the capture thread is joined and nothing reaches a session after it is gone.
        EchoRoom::shared().reset(-1, 6 * 512);
        for (int round = 0; round < 5; ++round) {
            auto session = startedSession(QStringLiteral("voice-echo-stop"));
            if (round % 2 == 1)
                QVERIFY(VoiceEchoPipeline::shared().arm(EchoRoom::kRate));
            QTest::qWait(20 + 10 * round);
            if (round % 3 == 0)
                session->stop();
            session.reset();
            VoiceEchoPipeline::shared().disarm();
        }
        QTest::qWait(50);
    }
};

KAVO_TEST(TestEchoBargeIn)
#include "TestEchoBargeIn.moc"
