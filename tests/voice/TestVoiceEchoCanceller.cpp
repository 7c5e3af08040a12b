#include "EchoTestSupport.h"

#include "support/TestRegistry.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoFFT.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <random>

namespace {

// The forward DFT by its definition, in double precision.
std::vector<std::complex<double>> naiveDFT(const std::vector<float>& block)
{
    const size_t n = block.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (size_t t = 0; t < n; ++t)
            sum += double(block[t]) * std::polar(1.0, -2.0 * M_PI * double(k) * double(t) / double(n));
        out[k] = sum;
    }
    return out;
}

std::vector<float> cancellerRandomBlock(size_t n, quint32 seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> block(n);
    for (float& sample : block)
        sample = value(random);
    return block;
}

// The echo of `reply` as a microphone hears it, with a quiet noise floor.
std::vector<float> cancellerMicHearing(const std::vector<float>& reply, qint64 delay, qint64 count)
{
    std::vector<float> mic = echoTestRoom(reply, delay, count);
    const std::vector<float> hiss = cancellerRandomBlock(mic.size(), 12);
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] += 0.0005f * hiss[i];
    return mic;
}

// Feeds `mic` in 1024-sample buffers and drops the frames.
void cancellerListen(VoiceEchoCanceller& canceller, const std::vector<float>& mic)
{
    for (size_t at = 0; at < mic.size(); at += 1024)
        canceller.process(mic.data() + at, qint64(std::min<size_t>(1024, mic.size() - at)));
}

struct CancellerRun
{
    std::vector<float> mic;
    std::vector<float> residual;
    std::vector<FrameStats> stats;
};

// Feeds `mic` in 1024-sample buffers, as the capture delivers them.
void feedCanceller(VoiceEchoCanceller& canceller, const std::vector<float>& mic, CancellerRun& run)
{
    for (size_t at = 0; at < mic.size(); at += 1024) {
        const size_t count = std::min<size_t>(1024, mic.size() - at);
        for (VoiceEchoCanceller::Frame& frame : canceller.process(mic.data() + at, qint64(count))) {
            run.residual.insert(run.residual.end(), frame.first.begin(), frame.first.end());
            run.stats.push_back(frame.second);
        }
    }
    run.mic.insert(run.mic.end(), mic.begin(), mic.end());
}

} // namespace

// The echo canceller: its FFT, sizing, framing, reference buffer, delay lock and convergence.
class TestVoiceEchoCanceller : public QObject
{
    Q_OBJECT

private slots:
    void fftMatchesTheDefinition_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("8") << 8;
        QTest::newRow("256") << 256;
        QTest::newRow("1024") << 1024;
        QTest::newRow("2048") << 2048;
    }

    void fftMatchesTheDefinition()
    {
        QFETCH(int, n);
        RealFFT fft(n);
        QVERIFY(fft.hasSetup());
        QCOMPARE(fft.log2n(), unsigned(std::log2(n)));
        const std::vector<float> block = cancellerRandomBlock(size_t(n), quint32(n));
        const std::vector<std::complex<double>> expected = naiveDFT(block);

        // Unscaled forward transform, all n bins.
        const RealFFT::Spectrum spectrum = fft.forward(block);
        QCOMPARE(spectrum.re.size(), size_t(n));
        const double tolerance = 1e-4 * n;
        for (int k = 0; k < n; ++k) {
            QVERIFY2(std::abs(spectrum.re[k] - expected[k].real()) < tolerance, qPrintable(QString::number(k)));
            QVERIFY2(std::abs(spectrum.im[k] - expected[k].imag()) < tolerance, qPrintable(QString::number(k)));
        }
        // The inverse is scaled by 1/n, so it gives the block back.
        const std::vector<float> back = fft.inverse(spectrum.re, spectrum.im);
        for (int t = 0; t < n; ++t)
            QVERIFY(std::abs(back[t] - block[t]) < 1e-5);

        // The inverse of a spectrum that is not conjugate-symmetric keeps the real part of the
        // complex inverse DFT.
        const std::vector<float> re = cancellerRandomBlock(size_t(n), 7);
        const std::vector<float> im = cancellerRandomBlock(size_t(n), 8);
        const std::vector<float> out = fft.inverse(re, im);
        for (int t = 0; t < n; t += std::max(1, n / 16)) {
            double sum = 0;
            for (int k = 0; k < n; ++k) {
                const std::complex<double> bin(re[k], im[k]);
                sum += (bin * std::polar(1.0, 2.0 * M_PI * double(k) * double(t) / double(n))).real();
            }
            QVERIFY2(std::abs(out[t] - sum / n) < 1e-5, qPrintable(QString::number(t)));
        }
    }

    void fftRefusesWhatItCannotTransform()
    {
        RealFFT fft(64);
        const RealFFT::Spectrum wrongLength = fft.forward(std::vector<float>(63, 1.0f));
        QCOMPARE(wrongLength.re, std::vector<float>(64, 0.0f));
        QCOMPARE(wrongLength.im, std::vector<float>(64, 0.0f));
        QCOMPARE(fft.inverse(std::vector<float>(64, 1.0f), std::vector<float>(32, 1.0f)), std::vector<float>(64, 0.0f));
        EchoLogCapture log;
        RealFFT notPowerOfTwo(100);
        QVERIFY(!notPowerOfTwo.hasSetup());
        QCOMPARE(log.lines(), QStringList{QStringLiteral("vDSP_create_fftsetup failed length=100")});
        QCOMPARE(notPowerOfTwo.forward(std::vector<float>(100, 1.0f)).re, std::vector<float>(100, 0.0f));
    }

    void sizing_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("partitions");
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("48000") << 48000.0 << 512 << 23 << 48000;
        QTest::newRow("16000") << 16000.0 << 256 << 15 << 16000;
        QTest::newRow("24000") << 24000.0 << 256 << 23 << 24000;
        QTest::newRow("44100") << 44100.0 << 512 << 21 << 44100;
        QTest::newRow("96000") << 96000.0 << 1024 << 23 << 96000;
        QTest::newRow("below 8000") << 5000.0 << 128 << 15 << 8000;
        QTest::newRow("rounded half away") << 15999.5 << 256 << 15 << 16000;
    }

    void sizing()
    {
        QFETCH(double, rate);
        QFETCH(int, frame);
        QFETCH(int, partitions);
        QFETCH(int, sampleRate);
        VoiceEchoCanceller canceller(rate);
        QVERIFY(canceller.hasFFTSetup());
        QCOMPARE(canceller.frameLength(), qint64(frame));
        QCOMPARE(canceller.partitions(), qint64(partitions));
        QCOMPARE(canceller.sampleRate(), qint64(sampleRate));
        QCOMPARE(canceller.farBuffer().sr(), qint64(sampleRate));
    }

    void framesPassUnchangedBeforeAnyReference()
    {
        VoiceEchoCanceller canceller(48000);
        const std::vector<float> first = cancellerRandomBlock(511, 1);
        QVERIFY(canceller.process(first).empty());
        QCOMPARE(canceller.pendingCount(), qint64(511));
        const std::vector<float> more = cancellerRandomBlock(1024, 2);
        const std::vector<VoiceEchoCanceller::Frame> frames = canceller.process(more);
        QCOMPARE(frames.size(), size_t(2));
        QCOMPARE(canceller.pendingCount(), qint64(511));
        QCOMPARE(canceller.micPosition(), qint64(1024));
        std::vector<float> joined = first;
        joined.insert(joined.end(), more.begin(), more.end());
        QCOMPARE(frames[0].first, std::vector<float>(joined.begin(), joined.begin() + 512));
        QCOMPARE(frames[1].first, std::vector<float>(joined.begin() + 512, joined.begin() + 1024));
        const FrameStats expected{false, false, 0.0, echoBlockRMS(joined.data() + 512, 512)};
        QCOMPARE(frames[1].second, expected);
    }

    void anOverflowingDeliveryKeepsTheNewestTwoSeconds()
    {
        VoiceEchoCanceller canceller(48000);
        std::vector<float> flood(100000);
        for (size_t i = 0; i < flood.size(); ++i)
            flood[i] = float(i % 1000) / 1000.0f;
        EchoLogCapture log;
        const std::vector<VoiceEchoCanceller::Frame> frames = canceller.process(flood);
        // 96000 kept: 187 frames, 256 left over; the first frame starts at the 4000th sample.
        QCOMPARE(frames.size(), size_t(187));
        QCOMPARE(canceller.pendingCount(), qint64(256));
        QCOMPARE(frames.front().first.front(), flood[4000]);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("AEC pending mic buffer overflow; dropped 4000 samples")});
        // A second overflow drops again but is not logged again.
        QCOMPARE(canceller.process(flood).size(), size_t(187));
        QCOMPARE(canceller.pendingCount(), qint64(256));
        QCOMPARE(log.lines().size(), 1);
    }

    void resampling()
    {
        std::vector<float> ramp(22050);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i) / 22050.0f;
        const std::vector<float> up = resampleLinear(ramp, 22050, 48000);
        QCOMPARE(up.size(), size_t(48000));
        QCOMPARE(up.front(), ramp.front());
        QVERIFY(std::abs(up.back() - ramp.back()) < 1e-6f);
        QVERIFY(std::abs(up[24000] - ramp.back() * 24000.0f / 47999.0f) < 1e-4f);
        // Same rate, no samples, a rate that is not positive: unchanged.
        QCOMPARE(resampleLinear(ramp, 48000, 48000), ramp);
        QCOMPARE(resampleLinear({}, 22050, 48000), std::vector<float>());
        QCOMPARE(resampleLinear(ramp, 0, 48000), ramp);
        // One sample stays one sample.
        QCOMPARE(resampleLinear({0.25f}, 48000, 16000), std::vector<float>{0.25f});
        // At most four million samples out.
        QCOMPARE(resampleLinear(std::vector<float>(1000000), 8000, 32000).size(), size_t(4000000));
        EchoLogCapture log;
        QVERIFY(resampleLinear(std::vector<float>(1000001), 8000, 32000).empty());
        QCOMPARE(log.lines(), QStringList{QStringLiteral("AEC resample refused nOut=4000004")});
    }

    void aReferenceAtTheCancellersRateIsPlacedUnchanged()
    {
        VoiceEchoCanceller canceller(48000);
        canceller.process(std::vector<float>(2048, 0.0f));
        const std::vector<float> reply = cancellerRandomBlock(4800, 3);
        canceller.pushReference(reply, 48000);
        QVERIFY(canceller.anchorSet());
        QCOMPARE(canceller.farAnchorPosition(), qint64(2048));
        QCOMPARE(canceller.farBuffer().read(2048, 4800), reply);
        // 22050 Hz audio is resampled to the canceller's rate, first and last samples kept.
        VoiceEchoCanceller other(48000);
        const std::vector<float> slow = cancellerRandomBlock(22050, 4);
        other.pushReference(slow, 22050);
        QCOMPARE(other.farBuffer().writeEnd(), qint64(48000));
        QCOMPARE(other.farBuffer().read(0, 1).front(), slow.front());
        QVERIFY(std::abs(other.farBuffer().read(47999, 1).front() - slow.back()) < 1e-6f);
    }

    void aReferenceHandedOverLateIsPlacedWhereItStarted()
    {
        // The microphone heard on while the reply was decoded: the reply is placed at the position
        // noted when it was handed over, never ahead of the framed microphone.
        VoiceEchoCanceller canceller(48000);
        canceller.process(std::vector<float>(2048 + 100, 0.0f));
        QCOMPARE(canceller.heardPosition(), qint64(2148));
        const std::vector<float> reply = cancellerRandomBlock(4800, 9);
        canceller.pushReference(reply, 48000, 1000);
        QCOMPARE(canceller.farAnchorPosition(), qint64(1000));
        QCOMPARE(canceller.farBuffer().read(1000, 4800), reply);
        // A position not yet framed counts from the next frame.
        VoiceEchoCanceller ahead(48000);
        ahead.process(std::vector<float>(2048 + 100, 0.0f));
        ahead.pushReference(reply, 48000, ahead.heardPosition());
        QCOMPARE(ahead.farAnchorPosition(), qint64(2048));
    }

    void repliesQueueBehindTheUnplayedTail()
    {
        FarBuffer far(48000);
        const std::vector<float> first(1000, 0.5f);
        const std::vector<float> second(500, -0.25f);
        QVERIFY(far.place(first, 100));
        // Queued while the first still plays: it starts at the first one's end.
        QVERIFY(far.place(second, 600));
        QCOMPARE(far.writeEnd(), qint64(1600));
        std::vector<float> expected(1500, 0.5f);
        std::fill(expected.begin() + 1000, expected.end(), -0.25f);
        QCOMPARE(far.read(100, 1500), expected);
        // Reads before the base and after the end are silence; so is the gap before the first.
        const std::vector<float> edges = far.read(1590, 20);
        QCOMPARE(std::vector<float>(edges.begin(), edges.begin() + 10), std::vector<float>(10, -0.25f));
        QCOMPARE(std::vector<float>(edges.begin() + 10, edges.end()), std::vector<float>(10, 0.0f));
        QCOMPARE(far.read(-50, 150), std::vector<float>(150, 0.0f));
        // After a pause, a reply starts where the microphone is, and the gap reads as silence.
        QVERIFY(far.place(second, 5000));
        QCOMPARE(far.writeEnd(), qint64(5500));
        QCOMPARE(far.read(1600, 3400), std::vector<float>(3400, 0.0f));
        QCOMPARE(far.read(5000, 500), second);
    }

    void theReferenceKeepsThirtySeconds()
    {
        FarBuffer far(8000);
        const qint64 cap = 8000 * 30 + 800;
        std::vector<float> longest(static_cast<size_t>(cap));
        for (qint64 i = 0; i < cap; ++i)
            longest[size_t(i)] = float(i % 97) / 97.0f;
        QVERIFY(far.place(longest, 0));
        QCOMPARE(far.storedCount(), qint64(240000));
        QCOMPARE(far.base(), qint64(800));
        QCOMPARE(far.writeEnd(), cap);
        QCOMPARE(far.read(800, 3), (std::vector<float>{longest[800], longest[801], longest[802]}));
        QCOMPARE(far.read(799, 1), std::vector<float>{0.0f});

        EchoLogCapture log;
        QVERIFY(!far.place(std::vector<float>(size_t(cap + 1), 1.0f), cap));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("AEC far-end place refused samples=240801 cap=240800")});
        QCOMPARE(far.writeEnd(), cap);
        QCOMPARE(far.read(cap - 1, 1), std::vector<float>{longest.back()});

        // Writes that wrap around the ring read back in order.
        const std::vector<float> tail = cancellerRandomBlock(100000, 5);
        QVERIFY(far.place(tail, cap));
        QCOMPARE(far.read(cap, 100000), tail);
        QCOMPARE(far.base(), cap + 100000 - 240000);
    }

    void aDelayedEchoLocksGainsConfidenceAndIsRemoved()
    {
        // 48 kHz, a reply of 6 s heard 9 frames and 100 samples later through a short room path;
        // its loudness changes every frame, so the envelopes match at one lag only.
        const double rate = 48000;
        VoiceEchoCanceller canceller(rate);
        const qint64 n = canceller.frameLength();
        const qint64 delay = 9 * n + 100;
        const std::vector<float> reply = echoTestSpeechLike(qint64(6 * rate), n, 11);
        const std::vector<float> mic = cancellerMicHearing(reply, delay, qint64(9 * rate));
        canceller.pushReference(reply, rate);
        CancellerRun run;
        feedCanceller(canceller, mic, run);

        QCOMPARE(canceller.delay(), std::optional<qint64>(9 * n));
        // Confidence comes with the ERLE estimate, after at least 50 frames fed it.
        qsizetype firstConfident = -1;
        for (qsizetype i = 0; i < qsizetype(run.stats.size()); ++i) {
            if (run.stats[size_t(i)].confident) {
                firstConfident = i;
                break;
            }
        }
        QVERIFY(firstConfident > 93 + 50);
        QVERIFY2(firstConfident < 4 * 93, qPrintable(QString::number(firstConfident)));
        const qint64 lastSecond = qint64(4.5 * rate);
        const float micLevel = echoTestRMS(run.mic, lastSecond, qint64(rate));
        const float residualLevel = echoTestRMS(run.residual, lastSecond, qint64(rate));
        QVERIFY2(20 * std::log10(micLevel / residualLevel) > 15.0,
                 qPrintable(QStringLiteral("mic %1 residual %2").arg(micLevel).arg(residualLevel)));
        const FrameStats& atFiveSeconds = run.stats[size_t(5 * rate / n)];
        QVERIFY(atFiveSeconds.refEngaged);
        QVERIFY(atFiveSeconds.confident);
        QVERIFY2(atFiveSeconds.erleDB > 10.0, qPrintable(QString::number(atFiveSeconds.erleDB)));

        // Engaged until the delayed microphone position is one second past the reply's end.
        const qint64 end = canceller.farBuffer().writeEnd();
        for (qsizetype i = 0; i < qsizetype(run.stats.size()); ++i) {
            const qint64 positionAfter = (i + 1) * n;
            const bool engaged = positionAfter - 9 * n < end + qint64(rate);
            if (i > 2 * 93)
                QCOMPARE(run.stats[size_t(i)].refEngaged, engaged);
        }
        QVERIFY(!run.stats.back().refEngaged);
    }
    void speechPacedLoudnessLocksWithinAFrameAndIsRemoved()
    {
        // Loudness that changes every 40 ms looks alike at neighbouring lags, so the lock lands on
        // the frame that starts at or just before the echo (here 7.97 frames late); the filter
        // absorbs the rest.
        const double rate = 48000;
        VoiceEchoCanceller canceller(rate);
        const qint64 n = canceller.frameLength();
        const qint64 delay = qint64(0.085 * rate);
        const std::vector<float> reply = echoTestSpeechLike(qint64(6 * rate), qint64(0.04 * rate), 21);
        const std::vector<float> mic = cancellerMicHearing(reply, delay, qint64(6 * rate));
        canceller.pushReference(reply, rate);
        CancellerRun run;
        feedCanceller(canceller, mic, run);
        QVERIFY(canceller.delay());
        QVERIFY2(*canceller.delay() <= delay && delay - *canceller.delay() < n,
                 qPrintable(QString::number(*canceller.delay())));
        const float micLevel = echoTestRMS(run.mic, qint64(4.5 * rate), qint64(rate));
        const float residualLevel = echoTestRMS(run.residual, qint64(4.5 * rate), qint64(rate));
        QVERIFY2(20 * std::log10(micLevel / residualLevel) > 9.0,
                 qPrintable(QStringLiteral("mic %1 residual %2").arg(micLevel).arg(residualLevel)));
        QVERIFY(run.stats[size_t(5 * rate / n)].confident);
    }

    void aLateLockLandsAtTheTrueDelay()
    {
        // An echo that first reaches the microphone after the envelope no longer holds the
        // anchor's frame: 1100 frames at 16 kHz. The search only sees lags up to 2.5 s of the
        // last 1000 frames; lock attempts run on every fifth frame, so the lock comes at frame
        // 1945 at lag 155, and the 945 frames the envelope dropped belong to the delay.
        const double rate = 16000;
        VoiceEchoCanceller canceller(rate);
        const qint64 n = canceller.frameLength();
        QCOMPARE(n, qint64(256));
        const qint64 delay = 1100 * n;
        const std::vector<float> reply = echoTestSpeechLike(qint64(3 * rate), n, 31);
        std::vector<float> mic(size_t(2000 * n), 0.0f);
        echoTestMix(mic, echoTestRoom(reply, 0, qint64(reply.size()) + 100), delay);
        canceller.pushReference(reply, rate);
        qint64 lockedAtFrame = -1;
        for (qint64 frame = 0; frame < 2000 && lockedAtFrame < 0; ++frame) {
            canceller.process(mic.data() + frame * n, n);
            if (canceller.delay())
                lockedAtFrame = frame + 1;
        }
        QCOMPARE(lockedAtFrame, qint64(1945));
        QCOMPARE(canceller.delay(), std::optional<qint64>(delay));
    }

    void noLockWithoutARealMatch()
    {
        const double rate = 16000;
        // A reference of constant loudness has no envelope to match.
        VoiceEchoCanceller constant(rate);
        constant.pushReference(std::vector<float>(size_t(3 * rate), 0.3f), rate);
        cancellerListen(constant, echoTestSpeechLike(qint64(4 * rate), 256, 41));
        QVERIFY(!constant.delay());
        QVERIFY(constant.delayLockAttempts() > 100);
        // A microphone that hears something else entirely does not lock either.
        VoiceEchoCanceller unrelated(rate);
        unrelated.pushReference(echoTestSpeechLike(qint64(3 * rate), 256, 42), rate);
        cancellerListen(unrelated, echoTestSpeechLike(qint64(4 * rate), 256, 43));
        QVERIFY(!unrelated.delay());
        // Less than a second since the anchor: no search at all.
        VoiceEchoCanceller early(rate);
        const std::vector<float> reply = echoTestSpeechLike(qint64(3 * rate), 256, 44);
        early.pushReference(reply, rate);
        cancellerListen(early, echoTestRoom(reply, 0, qint64(0.95 * rate)));
        QVERIFY(!early.delay());
    }

    void doubleTalkFreezesAdaptation()
    {
        const double rate = 48000;
        VoiceEchoCanceller canceller(rate);
        const qint64 n = canceller.frameLength();
        const std::vector<float> reply = echoTestSpeechLike(qint64(8 * rate), n, 51);
        std::vector<float> mic = cancellerMicHearing(reply, 4 * n, qint64(7 * rate));
        const qint64 talkFrom = qint64(4.5 * rate);
        const qint64 talkLength = qint64(0.5 * rate);
        echoTestMix(mic, echoTestNearVoice(talkLength, rate, 0.2f), talkFrom);
        canceller.pushReference(reply, rate);

        CancellerRun before;
        feedCanceller(canceller, std::vector<float>(mic.begin(), mic.begin() + talkFrom), before);
        QVERIFY(before.stats.back().confident);
        const qint64 erleFramesBefore = canceller.erleFrames();
        const float floorBefore = *canceller.residualFloor();
        CancellerRun during;
        feedCanceller(canceller, std::vector<float>(mic.begin() + talkFrom, mic.begin() + talkFrom + talkLength), during);
        // The user's voice leaves the residual loud and is not learnt: the loud frames neither
        // adapt nor feed the estimates.
        qint64 loudFrames = 0;
        for (const FrameStats& stats : during.stats)
            loudFrames += stats.residualRMS > 3 * floorBefore ? 1 : 0;
        QVERIFY2(loudFrames > qint64(during.stats.size()) * 3 / 4, qPrintable(QString::number(loudFrames)));
        QVERIFY2(canceller.erleFrames() - erleFramesBefore <= qint64(during.stats.size()) - loudFrames,
                 qPrintable(QString::number(canceller.erleFrames() - erleFramesBefore)));
        QVERIFY(during.stats.back().confident);
        // After the user stops, the echo is still removed.
        CancellerRun after;
        feedCanceller(canceller, std::vector<float>(mic.begin() + talkFrom + talkLength, mic.end()), after);
        const float micLevel = echoTestRMS(after.mic, qint64(0.2 * rate), qint64(0.8 * rate));
        const float residualLevel = echoTestRMS(after.residual, qint64(0.2 * rate), qint64(0.8 * rate));
        QVERIFY2(20 * std::log10(micLevel / residualLevel) > 15.0,
                 qPrintable(QStringLiteral("mic %1 residual %2").arg(micLevel).arg(residualLevel)));
    }

    void resetForgetsTheReferenceButKeepsTheFilter()
    {
        const double rate = 16000;
        VoiceEchoCanceller canceller(rate);
        const std::vector<float> reply = echoTestSpeechLike(qint64(4 * rate), 256, 61);
        canceller.pushReference(reply, rate);
        cancellerListen(canceller, cancellerMicHearing(reply, 512, qint64(3 * rate) + 256));
        QVERIFY(canceller.delay());
        const qint64 position = canceller.micPosition();
        const qint64 attempts = canceller.delayLockAttempts();
        canceller.reset();
        QVERIFY(!canceller.anchorSet());
        QVERIFY(!canceller.delay());
        QVERIFY(!canceller.residualFloor());
        QCOMPARE(canceller.erleFrames(), qint64(0));
        QCOMPARE(canceller.pendingCount(), qint64(0));
        QCOMPARE(canceller.micPosition(), position);
        QCOMPARE(canceller.delayLockAttempts(), attempts);
        QCOMPARE(canceller.farBuffer().writeEnd(), qint64(0));
        QVERIFY(!canceller.isReferenceActive());
        // Frames pass unchanged again until the next reference.
        const std::vector<float> frame = cancellerRandomBlock(256, 62);
        const std::vector<VoiceEchoCanceller::Frame> frames = canceller.process(frame);
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(frames.front().first, frame);
        // The next reference anchors where the microphone is now.
        canceller.pushReference(reply, rate);
        QCOMPARE(canceller.farAnchorPosition(), position + 256);
        QCOMPARE(canceller.farBuffer().base(), qint64(0));
        QCOMPARE(canceller.farBuffer().read(position + 256, 4), std::vector<float>(reply.begin(), reply.begin() + 4));
    }
};

KAVO_TEST(TestVoiceEchoCanceller)
#include "TestVoiceEchoCanceller.moc"
