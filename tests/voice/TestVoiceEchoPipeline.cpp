#include "EchoTestSupport.h"

#include "platform/WavAudio.h"
#include "support/TestRegistry.h"
#include "voice/VoiceBargeInDetector.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoPipeline.h"
#include "voice/VoiceEchoReferenceWAV.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

QByteArray pipelineMonoWAV(quint32 rate, const std::vector<qint16>& samples)
{
    return echoWavFile(echoWavChunk("fmt ", echoWavFmtBody(1, 1, rate, 16)) + echoWavChunk("data", echoWavSamples(samples)));
}

QVector<float> pipelineBuffer(const std::vector<float>& samples, size_t at, size_t count)
{
    return QVector<float>(samples.begin() + qsizetype(at), samples.begin() + qsizetype(std::min(samples.size(), at + count)));
}

// A reply of `seconds` at 24 kHz as the speech playback hands it over, and what a 48 kHz
// microphone hears of it (after `delay` samples through the room), both from the same audio.
struct PipelineReply
{
    QByteArray wav;
    std::vector<float> heard;
};

PipelineReply pipelineReply(double seconds, qint64 delay, qint64 micSamples, quint32 seed)
{
    const std::vector<float> reply = echoTestSpeechLike(qint64(seconds * 24000), 960, seed);
    PipelineReply out;
    out.wav = WavAudio::encodeMono16(QVector<float>(reply.begin(), reply.end()), 24000);
    // The room hears what the WAV holds, at the microphone's rate.
    const std::optional<VoiceReferenceAudio> decoded = parseVoiceReferenceWAV(out.wav);
    out.heard = echoTestRoom(resampleLinear(decoded->samples, 24000, 48000), delay, micSamples);
    return out;
}

// Feeds `mic` in 1024-sample buffers; the index of the buffer that reported barge-in, or -1.
qsizetype pipelineFeed(VoiceEchoPipeline& pipeline, const std::vector<float>& mic, size_t from, size_t to)
{
    for (size_t at = from; at < to; at += 1024) {
        if (pipeline.processMicFrames(pipelineBuffer(mic, at, std::min<size_t>(1024, to - at))))
            return qsizetype(at / 1024);
    }
    return -1;
}

FrameStats pipelineEngaged(float residual)
{
    return FrameStats{true, true, 12.0, residual};
}

} // namespace

// The echo pipeline: arming, the reference WAV reader, the barge-in detector, and talking over
// a reply end to end through the canceller.
class TestVoiceEchoPipeline : public QObject
{
    Q_OBJECT

private slots:
    void arming_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("log");
        QTest::newRow("8000") << 8000.0 << true << QString();
        QTest::newRow("48000") << 48000.0 << true << QString();
        QTest::newRow("96000") << 96000.0 << true << QString();
        QTest::newRow("7999.9") << 7999.9 << false << "refuse arm with invalid sampleRate=7999.900000";
        QTest::newRow("96000.5") << 96000.5 << false << "refuse arm with invalid sampleRate=96000.500000";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << "refuse arm with invalid sampleRate=nan";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false
                                  << "refuse arm with invalid sampleRate=inf";
    }

    void arming()
    {
        QFETCH(double, rate);
        QFETCH(bool, armed);
        QFETCH(QString, log);
        VoiceEchoPipeline pipeline;
        QVERIFY(pipeline.arm(48000));
        EchoLogCapture capture;
        QCOMPARE(pipeline.arm(rate), armed);
        QCOMPARE(pipeline.isArmed(), armed);
        QCOMPARE(capture.lines(), log.isEmpty() ? QStringList() : QStringList{log});
        pipeline.disarm();
        QVERIFY(!pipeline.isArmed());
        QVERIFY(!pipeline.processMicFrames(QVector<float>(1024, 0.5f)));
    }

    void referenceReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("rate");
        QTest::addColumn<float>("first");

        const QByteArray mono16k = echoWavChunk("fmt ", echoWavFmtBody(1, 1, 16000, 16));
        const QByteArray threeSamples = echoWavChunk("data", echoWavSamples({16384, -32768, 32767}));
        QTest::newRow("mono") << echoWavFile(mono16k + threeSamples) << 3 << 16000.0 << 0.5f;
        QTest::newRow("rate 8000") << pipelineMonoWAV(8000, {1, 2}) << 2 << 8000.0 << 1.0f / 32768;
        QTest::newRow("rate 96000") << pipelineMonoWAV(96000, {1, 2}) << 2 << 96000.0 << 1.0f / 32768;
        QTest::newRow("rate 7999") << pipelineMonoWAV(7999, {1, 2}) << -1 << 0.0 << 0.0f;
        QTest::newRow("rate 96001") << pipelineMonoWAV(96001, {1, 2}) << -1 << 0.0 << 0.0f;
        QTest::newRow("float") << echoWavFile(echoWavChunk("fmt ", echoWavFmtBody(3, 1, 16000, 32)) + threeSamples)
                               << -1 << 0.0 << 0.0f;
        QTest::newRow("fmt of 14 bytes") << echoWavFile(echoWavChunk("fmt ", echoWavFmtBody(1, 1, 16000, 16).left(14))
                                                        + threeSamples)
                                         << -1 << 0.0 << 0.0f;
        QTest::newRow("24 bits") << echoWavFile(echoWavChunk("fmt ", echoWavFmtBody(1, 1, 16000, 24)) + threeSamples)
                                 << -1 << 0.0 << 0.0f;
        QTest::newRow("three channels")
            << echoWavFile(echoWavChunk("fmt ", echoWavFmtBody(1, 3, 16000, 16)) + echoWavChunk("data", echoWavSamples({1, 2, 3})))
            << -1 << 0.0 << 0.0f;
        QTest::newRow("no fmt") << echoWavFile(threeSamples + echoWavChunk("LIST", QByteArray(40, 'x'))) << -1 << 0.0 << 0.0f;
        QTest::newRow("no data") << echoWavFile(mono16k + echoWavChunk("LIST", QByteArray(40, 'x'))) << -1 << 0.0 << 0.0f;
        QTest::newRow("odd chunk and its pad byte")
            << echoWavFile(mono16k + echoWavChunk("LIST", "abc") + QByteArray(1, '\0') + threeSamples) << 3 << 16000.0 << 0.5f;
        QTest::newRow("unknown and non-ASCII chunks skipped")
            << echoWavFile(echoWavChunk("\xff\xfe\x01\x02", "1234") + mono16k + echoWavChunk("junk", "12") + threeSamples)
            << 3 << 16000.0 << 0.5f;
        QTest::newRow("data past the end ignored")
            << echoWavFile(mono16k + echoWavChunk("data", echoWavSamples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 400)) << -1 << 0.0
            << 0.0f;
        QTest::newRow("data past the end after a whole one")
            << echoWavFile(mono16k + threeSamples + echoWavChunk("data", echoWavSamples({9, 9, 9, 9, 9, 9, 9, 9}), 400))
            << 3 << 16000.0 << 0.5f;
        QTest::newRow("later data and fmt win")
            << echoWavFile(mono16k + threeSamples + echoWavChunk("fmt ", echoWavFmtBody(1, 1, 22050, 16))
                           + echoWavChunk("data", echoWavSamples({-16384, 0})))
            << 2 << 22050.0 << -0.5f;
        const QByteArray stereo = echoWavChunk("fmt ", echoWavFmtBody(1, 2, 16000, 16));
        QTest::newRow("stereo, one frame") << echoWavFile(stereo + echoWavChunk("data", echoWavSamples({1000, 3000})))
                                           << 1 << 16000.0 << 2000.0f / 32768;
        QTest::newRow("stereo, a frame and a half")
            << echoWavFile(stereo + echoWavChunk("data", echoWavSamples({1000, 3000, 5})) + echoWavChunk("LIST", QByteArray(30, 'x')))
            << -1 << 0.0 << 0.0f;
        QTest::newRow("odd data length")
            << echoWavFile(mono16k + echoWavChunk("data", "abc") + QByteArray(1, '\0') + echoWavChunk("LIST", QByteArray(30, 'x')))
            << -1 << 0.0 << 0.0f;
        QTest::newRow("empty data")
            << echoWavFile(mono16k + echoWavChunk("data", QByteArray()) + echoWavChunk("LIST", QByteArray(30, 'x')))
            << -1 << 0.0 << 0.0f;
        QTest::newRow("not RIFF") << QByteArray("RIFX") + pipelineMonoWAV(16000, {1, 2}).mid(4) << -1 << 0.0 << 0.0f;
        QTest::newRow("not WAVE") << pipelineMonoWAV(16000, {1, 2}).replace(8, 4, "AVI ") << -1 << 0.0 << 0.0f;
        QTest::newRow("43 bytes") << pipelineMonoWAV(16000, {1, 2}).left(43) << -1 << 0.0 << 0.0f;
        QTest::newRow("2,000,000 frames") << pipelineMonoWAV(16000, std::vector<qint16>(2'000'000, 100)) << 2'000'000
                                          << 16000.0 << 100.0f / 32768;
        QTest::newRow("2,000,001 frames") << pipelineMonoWAV(16000, std::vector<qint16>(2'000'001, 100)) << -1 << 0.0 << 0.0f;
        // 8 MiB and one byte: refused before the content is looked at.
        const QByteArray small = pipelineMonoWAV(16000, {1, 2});
        QTest::newRow("8 MiB") << small + echoWavChunk("LIST", QByteArray(8'388'608 - small.size() - 8, 'x')) << 2
                               << 16000.0 << 1.0f / 32768;
        QTest::newRow("8 MiB and a byte")
            << small + echoWavChunk("LIST", QByteArray(8'388'609 - small.size() - 8, 'x')) << -1 << 0.0 << 0.0f;
    }

    void referenceReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, frames);
        QFETCH(double, rate);
        QFETCH(float, first);
        const std::optional<VoiceReferenceAudio> audio = parseVoiceReferenceWAV(bytes);
        if (frames < 0) {
            QVERIFY(!audio);
            return;
        }
        QVERIFY(audio);
        QCOMPARE(qsizetype(audio->samples.size()), qsizetype(frames));
        QCOMPARE(audio->sampleRate, rate);
        QCOMPARE(audio->samples.front(), first);
        for (float sample : audio->samples)
            QVERIFY(sample >= -1.0f && sample < 1.0f);
    }

    void bargeInNeedsThreeTenthsOfASecond_data()
    {
        QTest::addColumn<int>("loudFrames");
        QTest::addColumn<bool>("fires");
        QTest::newRow("28 frames, 14336 samples") << 28 << false;
        QTest::newRow("29 frames, 14848 samples") << 29 << true;
    }

    void bargeInNeedsThreeTenthsOfASecond()
    {
        QFETCH(int, loudFrames);
        QFETCH(bool, fires);
        VoiceBargeInDetector detector(48000);
        for (int i = 0; i < 20; ++i)
            QVERIFY(!detector.process(512, pipelineEngaged(0.004f)));
        for (int i = 0; i < loudFrames - 1; ++i)
            QVERIFY(!detector.process(512, pipelineEngaged(0.1f)));
        // The last loud frame is the one that decides.
        QCOMPARE(detector.process(512, pipelineEngaged(0.1f)), fires);
        QCOMPARE(detector.fired(), fires);
        if (fires) {
            // Fired once: silent until the pipeline is armed again.
            for (int i = 0; i < 40; ++i)
                QVERIFY(!detector.process(512, pipelineEngaged(0.2f)));
        }
    }

    void bargeInRules()
    {
        // A frame that is not both engaged and confident clears the count.
        VoiceBargeInDetector detector(48000);
        detector.process(512, pipelineEngaged(0.004f));
        for (int i = 0; i < 20; ++i)
            QVERIFY(!detector.process(512, pipelineEngaged(0.1f)));
        QVERIFY(!detector.process(512, FrameStats{true, false, 3.0, 0.1f}));
        QCOMPARE(detector.speechSamples(), qint64(0));
        for (int i = 0; i < 28; ++i)
            QVERIFY(!detector.process(512, pipelineEngaged(0.1f)));
        QVERIFY(detector.process(512, pipelineEngaged(0.1f)));

        // A residual just under 0.03 is never speech, however quiet the floor.
        VoiceBargeInDetector quiet(48000);
        quiet.process(512, pipelineEngaged(0.0001f));
        for (int i = 0; i < 200; ++i)
            QVERIFY(!quiet.process(512, pipelineEngaged(0.0299f)));

        // Speech counts within about the last second only: one loud frame in four never fires.
        VoiceBargeInDetector sparse(48000);
        sparse.process(512, pipelineEngaged(0.004f));
        for (int i = 0; i < 400; ++i)
            QVERIFY(!sparse.process(512, pipelineEngaged(i % 4 == 0 ? 0.1f : 0.004f)));
        QVERIFY(sparse.speechSamples() <= 48000 / 4 + 512);

        // Loud frames leave the leak floor where it was; a first loud frame sets it high.
        VoiceBargeInDetector floor(48000);
        floor.process(512, pipelineEngaged(0.01f));
        floor.process(512, pipelineEngaged(0.5f));
        QCOMPARE(*floor.leakFloor(), 0.01f);
        VoiceBargeInDetector loudFirst(48000);
        for (int i = 0; i < 60; ++i)
            QVERIFY(!loudFirst.process(512, pipelineEngaged(0.1f)));
        QVERIFY(!loudFirst.process(0, pipelineEngaged(0.1f)));
    }

    void talkingOverTheReplyFiresBargeIn()
    {
        VoiceEchoPipeline pipeline;
        const qint64 delay = 9 * 512 + 37;
        const qint64 total = 8 * 48000;
        const PipelineReply reply = pipelineReply(7.0, delay, total, 71);
        std::vector<float> mic = reply.heard;
        const size_t talkFrom = size_t(4.5 * 48000);
        echoTestMix(mic, echoTestNearVoice(qint64(total) - qint64(talkFrom), 48000, 0.2f), qint64(talkFrom));

        // A reply that starts while disarmed is not remembered.
        pipeline.pushReferenceWAV(reply.wav);
        QVERIFY(pipeline.arm(48000));
        QCOMPARE(pipelineFeed(pipeline, mic, 0, mic.size()), qsizetype(-1));

        // Armed first, as the voice session does before the reply plays.
        QVERIFY(pipeline.arm(48000));
        pipeline.pushReferenceWAV(reply.wav);
        // The echo alone never counts as the user.
        QCOMPARE(pipelineFeed(pipeline, mic, 0, talkFrom), qsizetype(-1));
        const qsizetype fired = pipelineFeed(pipeline, mic, talkFrom, mic.size());
        QVERIFY(fired >= 0);
        const double firedAfter = double(fired * 1024 + 1024 - qsizetype(talkFrom)) / 48000.0;
        QVERIFY2(firedAfter >= 0.3 && firedAfter < 0.7, qPrintable(QString::number(firedAfter)));
        // Once per arming.
        QCOMPARE(pipelineFeed(pipeline, mic, size_t(fired + 1) * 1024, mic.size()), qsizetype(-1));

        // The echo of the whole reply, with no one talking, never fires.
        QVERIFY(pipeline.arm(48000));
        pipeline.pushReferenceWAV(reply.wav);
        QCOMPARE(pipelineFeed(pipeline, reply.heard, 0, reply.heard.size()), qsizetype(-1));

        pipeline.disarm();
        QVERIFY(!pipeline.processMicFrames(pipelineBuffer(mic, talkFrom, 1024)));
    }

    void bargeInAtAnyEchoDelay_data()
    {
        QTest::addColumn<qint64>("delay");
        QTest::addColumn<bool>("talks");
        const qint64 frame = 512;
        const struct
        {
            const char* name;
            qint64 delay;
        } delays[] = {{"6.0 frames", 6 * frame},         {"6.3 frames", qint64(6.3 * frame)},
                      {"6.5 frames", 6 * frame + frame / 2}, {"6.56 frames", qint64(6.56 * frame)},
                      {"6.9 frames", qint64(6.9 * frame)}, {"7 frames less one sample", 7 * frame - 1},
                      {"7 frames and one sample", 7 * frame + 1}, {"3 frames and 301 samples", 3 * frame + 301}};
        for (const auto& row : delays) {
            QTest::newRow(qPrintable(QStringLiteral("%1, talk over it").arg(QLatin1String(row.name)))) << row.delay << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, echo alone").arg(QLatin1String(row.name)))) << row.delay << false;
        }
    }

    void bargeInAtAnyEchoDelay()
    {
        // Wherever the echo falls within a canceller frame, the lock lands at or before it, so the
        // filter reaches the echo, gains confidence and keeps adapting; the user talking over the
        // reply fires barge-in and the echo alone never does.
        QFETCH(qint64, delay);
        QFETCH(bool, talks);
        const qint64 total = 8 * 48000;
        const PipelineReply reply = pipelineReply(7.0, delay, total, 81);
        std::vector<float> mic = reply.heard;
        const size_t talkFrom = size_t(4.5 * 48000);
        if (talks)
            echoTestMix(mic, echoTestNearVoice(qint64(total) - qint64(talkFrom), 48000, 0.2f), qint64(talkFrom));

        VoiceEchoPipeline pipeline;
        QVERIFY(pipeline.arm(48000));
        pipeline.pushReferenceWAV(reply.wav);
        QCOMPARE(pipelineFeed(pipeline, mic, 0, talkFrom), qsizetype(-1));
        const std::optional<qint64> locked = pipeline.lockedDelay();
        QVERIFY(locked);
        // Loudness envelopes resolve the delay to a frame: an echo a few samples short of a whole
        // frame may lock at that frame, and the filter absorbs those few samples (the residual is
        // checked below); an echo anywhere else within a frame locks at or before it.
        QVERIFY2(*locked <= delay + 512 / 32 && delay - *locked < 2 * 512,
                 qPrintable(QStringLiteral("locked %1 for %2").arg(*locked).arg(delay)));

        // Barge-in fires within 0.3 to 0.7 s of talking, and never on the echo alone.
        const qsizetype fired = pipelineFeed(pipeline, mic, talkFrom, mic.size());
        if (talks) {
            QVERIFY(fired >= 0);
            const double firedAfter = double(fired * 1024 + 1024 - qsizetype(talkFrom)) / 48000.0;
            QVERIFY2(firedAfter >= 0.3 && firedAfter < 0.7, qPrintable(QString::number(firedAfter)));
        } else {
            QCOMPARE(fired, qsizetype(-1));
        }

        // The canceller itself: the echo is removed and, with no one talking, the double-talk
        // guard keeps letting adaptation through after the lock.
        VoiceEchoCanceller canceller(48000);
        const std::optional<VoiceReferenceAudio> decoded = parseVoiceReferenceWAV(reply.wav);
        canceller.pushReference(resampleLinear(decoded->samples, 24000, 48000), 48000);
        std::vector<float> residual;
        qint64 erleFramesAtFourSeconds = 0;
        for (size_t at = 0; at + 1024 <= reply.heard.size(); at += 1024) {
            for (const VoiceEchoCanceller::Frame& frame : canceller.process(reply.heard.data() + at, 1024))
                residual.insert(residual.end(), frame.first.begin(), frame.first.end());
            if (at / 1024 == size_t(4 * 48000 / 1024))
                erleFramesAtFourSeconds = canceller.erleFrames();
        }
        QCOMPARE(canceller.delay(), locked);
        const float micLevel = echoTestRMS(reply.heard, qint64(5 * 48000), 48000);
        const float residualLevel = echoTestRMS(residual, qint64(5 * 48000), 48000);
        QVERIFY2(20 * std::log10(micLevel / residualLevel) > 9.0,
                 qPrintable(QStringLiteral("mic %1 residual %2").arg(micLevel).arg(residualLevel)));
        QVERIFY2(canceller.erleFrames() - erleFramesAtFourSeconds > 100,
                 qPrintable(QString::number(canceller.erleFrames() - erleFramesAtFourSeconds)));
    }

    void anUnreadableReferenceIsLogged()
    {
        VoiceEchoPipeline pipeline;
        EchoLogCapture capture;
        pipeline.pushReferenceWAV(QByteArray("not a wav"));
        QVERIFY(pipeline.arm(16000));
        pipeline.pushReferenceWAV(pipelineMonoWAV(16000, {1, 2}).left(43));
        QCOMPARE(capture.lines(), (QStringList{QStringLiteral("AEC reference WAV decode failed bytes=9"),
                                               QStringLiteral("AEC reference WAV decode failed bytes=43")}));
    }
};

KAVO_TEST(TestVoiceEchoPipeline)
#include "TestVoiceEchoPipeline.moc"
