// Cost of the echo pipeline on the microphone's path: 60 s of 48 kHz audio through the armed,
// locked pipeline in 1024-sample buffers, as the capture delivers them (target: under 1.5 s of
// one core), the reference replies decoded and placed beside it, and the longest the pipeline's
// lock is held for a reference (the most a microphone buffer can wait for the playback side).
#include "BenchFigures.h"
#include "../tests/voice/EchoTestSupport.h"
#include "platform/WavAudio.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoPipeline.h"
#include "voice/VoiceEchoReferenceWAV.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr double kBenchMicRate = 48000;
constexpr double kBenchReplyRate = 24000;
constexpr int kBenchReplySeconds = 20;

struct BenchScene
{
    std::vector<QByteArray> replies; // 20 s WAVs at 24 kHz, played back to back
    std::vector<float> mic;          // what the microphone hears of them, at 48 kHz
};

BenchScene benchScene(int seconds)
{
    BenchScene scene;
    std::vector<float> played;
    for (int start = 0; start < seconds; start += kBenchReplySeconds) {
        const std::vector<float> reply =
            echoTestSpeechLike(qint64(kBenchReplySeconds * kBenchReplyRate), qint64(0.04 * kBenchReplyRate), quint32(start + 1));
        scene.replies.push_back(WavAudio::encodeMono16(QVector<float>(reply.begin(), reply.end()), int(kBenchReplyRate)));
        const std::optional<VoiceReferenceAudio> decoded = parseVoiceReferenceWAV(scene.replies.back());
        const std::vector<float> up = resampleLinear(decoded->samples, kBenchReplyRate, kBenchMicRate);
        played.insert(played.end(), up.begin(), up.end());
    }
    scene.mic = echoTestRoom(played, qint64(0.06 * kBenchMicRate), qint64(seconds * kBenchMicRate));
    return scene;
}

struct BenchRun
{
    double micCpuMs = 0;
    double micWallMs = 0;
    double worstBufferCpuMs = 0;
    double referenceCpuMs = 0;
    bool locked = false;
};

// Arms, places the first reply, warms up `warmSeconds` until the delay is locked, then times
// `seconds` of microphone buffers; each next reply is placed when the one before it ends.
BenchRun benchPipeline(const BenchScene& scene, int warmSeconds, int seconds)
{
    VoiceEchoPipeline pipeline;
    pipeline.arm(kBenchMicRate);
    BenchRun run;
    const qint64 perReply = qint64(kBenchReplySeconds * kBenchMicRate);
    size_t nextReply = 0;
    const qint64 warm = qint64(warmSeconds * kBenchMicRate);
    const qint64 end = warm + qint64(seconds * kBenchMicRate);
    for (qint64 at = 0; at + 1024 <= end; at += 1024) {
        if (nextReply < scene.replies.size() && at >= qint64(nextReply) * perReply) {
            const double before = BenchFigures::threadCpuMilliseconds();
            pipeline.pushReferenceWAV(scene.replies[nextReply++]);
            run.referenceCpuMs += BenchFigures::threadCpuMilliseconds() - before;
        }
        const QVector<float> buffer(scene.mic.begin() + at, scene.mic.begin() + at + 1024);
        if (at < warm) {
            pipeline.processMicFrames(buffer);
            continue;
        }
        run.locked = run.locked || pipeline.lockedDelay().has_value();
        QElapsedTimer wall;
        wall.start();
        const double before = BenchFigures::threadCpuMilliseconds();
        pipeline.processMicFrames(buffer);
        const double bufferCpuMs = BenchFigures::threadCpuMilliseconds() - before;
        run.micCpuMs += bufferCpuMs;
        run.micWallMs += double(wall.nsecsElapsed()) / 1e6;
        run.worstBufferCpuMs = std::max(run.worstBufferCpuMs, bufferCpuMs);
    }
    return run;
}

// The pipeline holds its lock for a reference only to place samples already decoded and
// resampled: the canceller's placement of the longest reply (30 s at its own rate).
double benchLongestReferenceHoldMs()
{
    VoiceEchoCanceller canceller(kBenchMicRate);
    const std::vector<float> reply = echoTestSpeechLike(qint64(30 * kBenchMicRate), 1920, 99);
    std::vector<double> holds;
    for (int repeat = 0; repeat < 5; ++repeat) {
        std::vector<float> copy = reply;
        const double before = BenchFigures::threadCpuMilliseconds();
        canceller.pushReference(std::move(copy), kBenchMicRate);
        holds.push_back(BenchFigures::threadCpuMilliseconds() - before);
    }
    return BenchFigures::median(holds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int warmSeconds = 5;
    const int seconds = 60;
    const BenchScene scene = benchScene(warmSeconds + seconds);

    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> worst;
    std::vector<double> references;
    bool locked = true;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const BenchRun run = benchPipeline(scene, warmSeconds, seconds);
        cpu.push_back(run.micCpuMs);
        wall.push_back(run.micWallMs);
        worst.push_back(run.worstBufferCpuMs);
        references.push_back(run.referenceCpuMs);
        locked = locked && run.locked;
    }
    std::printf("echo pipeline, 60 s of 48 kHz microphone audio, armed and locked (%s):\n", locked ? "locked" : "NOT LOCKED");
    std::printf("  CPU %.0f ms median, %.0f ms worst of 3 (target < 1500 ms); wall %.0f ms median\n",
                BenchFigures::median(cpu), BenchFigures::worst(cpu), BenchFigures::median(wall));
    std::printf("  costliest 1024-sample buffer %.2f ms CPU (a buffer lasts 21.3 ms)\n", BenchFigures::median(worst));
    std::printf("  4 replies of 20 s at 24 kHz decoded, resampled and placed: %.1f ms CPU in all\n",
                BenchFigures::median(references));

    std::printf("  lock held to place a 30 s reply: %.2f ms CPU (arming and disarming hold it for a pointer swap)\n",
                benchLongestReferenceHoldMs());
    return locked ? 0 : 1;
}
