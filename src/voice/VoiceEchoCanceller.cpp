#include "voice/VoiceEchoCanceller.h"

#include "voice/VoiceEchoLog.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

KAVO_LOGGING_CATEGORY(lcVoiceAEC, "VoiceAEC")

namespace {

constexpr qint64 kMaxResampledSamples = 4'000'000;
constexpr float kAudibleRMS = 0.005f;
constexpr qint64 kConfidentFrames = 50;
constexpr double kConfidentERLE = 6.0;
constexpr float kLockCorrelation = 0.55f;

qint64 echoCancellerRate(double sampleRate)
{
    const double rounded = std::isfinite(sampleRate) ? std::round(sampleRate) : 0.0;
    return std::max<qint64>(8000, qint64(std::min(rounded, 1e9)));
}

qint64 echoCancellerFrame(qint64 rate)
{
    const qint64 wanted = std::max<qint64>(64, qint64(0.01 * double(rate)));
    qint64 frame = 1;
    while (frame < wanted)
        frame *= 2;
    return frame;
}

qint64 echoCancellerPartitions(qint64 rate, qint64 frame)
{
    return std::max<qint64>(4, qint64(std::ceil(0.24 * double(rate) / double(frame))));
}

// Centres `values` on their mean and returns the root of the sum of their squares. The sums run
// in double precision, so a constant series centres to exact zeros.
float centreAndNorm(float* values, qint64 count)
{
    double sum = 0.0;
    for (qint64 i = 0; i < count; ++i)
        sum += values[i];
    const float mean = count > 0 ? float(sum / double(count)) : 0.0f;
    double squares = 0.0;
    for (qint64 i = 0; i < count; ++i) {
        values[i] -= mean;
        squares += double(values[i]) * values[i];
    }
    return float(std::sqrt(squares));
}

} // namespace

float echoBlockRMS(const float* samples, qint64 count)
{
    if (count <= 0)
        return 0.0f;
    float squares = 0.0f;
    for (qint64 i = 0; i < count; ++i)
        squares += samples[i] * samples[i];
    return std::sqrt(squares / float(count));
}

std::vector<float> resampleLinear(std::vector<float> samples, double sourceRate, double targetRate)
{
    const qint64 count = qint64(samples.size());
    if (!(sourceRate > 0) || !(targetRate > 0) || sourceRate == targetRate || count == 0)
        return samples;
    const double exact = std::round(targetRate * double(count) / sourceRate);
    if (!std::isfinite(exact) || exact > double(kMaxResampledSamples)) {
        qCCritical(lcVoiceAEC).noquote()
            << QString::asprintf("AEC resample refused nOut=%ld", long(std::isfinite(exact) ? qint64(exact) : -1));
        return {};
    }
    const qint64 outCount = std::max<qint64>(1, qint64(exact));
    std::vector<float> out(static_cast<size_t>(outCount));
    if (outCount == 1) {
        out[0] = samples[0];
        return out;
    }
    const double scale = double(count - 1) / double(outCount - 1);
    for (qint64 i = 0; i < outCount; ++i) {
        const double position = double(i) * scale;
        const qint64 k = qint64(position);
        const float f = float(position - double(k));
        const float next = samples[size_t(std::min(count - 1, k + 1))];
        out[size_t(i)] = f * next + (1.0f - f) * samples[size_t(k)];
    }
    return out;
}

VoiceEchoCanceller::VoiceEchoCanceller(double sampleRate)
    : m_sampleRate(echoCancellerRate(sampleRate)),
      m_frame(echoCancellerFrame(m_sampleRate)),
      m_fdaf(m_frame, echoCancellerPartitions(m_sampleRate, m_frame)),
      m_far(m_sampleRate)
{
}

void VoiceEchoCanceller::pushReference(std::vector<float> samples, double sampleRate, qint64 startedAt)
{
    const std::vector<float> reference = resampleLinear(std::move(samples), sampleRate, double(m_sampleRate));
    if (reference.empty())
        return;
    const qint64 position = std::clamp<qint64>(startedAt, 0, m_micPos);
    if (!m_anchorSet) {
        m_anchorSet = true;
        m_farAnchorPos = position;
    }
    m_far.place(reference, position);
}

std::vector<VoiceEchoCanceller::Frame> VoiceEchoCanceller::process(const float* samples, qint64 count)
{
    if (count > 0)
        m_pending.insert(m_pending.end(), samples, samples + count);
    const qint64 limit = 2 * m_sampleRate;
    if (pendingCount() > limit) {
        const qint64 dropped = pendingCount() - limit;
        m_pendingStart += dropped;
        if (!m_pendingOverflowLogged) {
            m_pendingOverflowLogged = true;
            qCCritical(lcVoiceAEC).noquote()
                << QString::asprintf("AEC pending mic buffer overflow; dropped %ld samples", long(dropped));
        }
    }
    std::vector<Frame> frames;
    frames.reserve(size_t(pendingCount() / m_frame));
    while (pendingCount() >= m_frame) {
        frames.push_back(processFrame(m_pending.data() + m_pendingStart));
        m_pendingStart += m_frame;
    }
    // Keep the unframed tail at the front, so the buffer never grows past two seconds.
    m_pending.erase(m_pending.begin(), m_pending.begin() + m_pendingStart);
    m_pendingStart = 0;
    return frames;
}

VoiceEchoCanceller::Frame VoiceEchoCanceller::processFrame(const float* frameSamples)
{
    const qint64 n = m_frame;
    std::vector<float> frame(frameSamples, frameSamples + n);
    const float micRMS = echoBlockRMS(frame.data(), n);
    m_micEnv.push_back(micRMS);
    if (qint64(m_micEnv.size()) > kMicEnvelopeFrames)
        m_micEnv.pop_front();

    const qint64 pos = m_micPos;
    m_micPos += n;
    if (!m_anchorSet)
        return {std::move(frame), FrameStats{false, false, 0.0, micRMS}};

    if (!m_delay) {
        ++m_delayLockAttempts;
        if (m_delayLockAttempts == 1 || m_delayLockAttempts % 5 == 0)
            lockDelay();
    }

    const std::vector<float> ref = m_far.read(pos - m_delay.value_or(0), n);
    const bool refPresent = echoBlockRMS(ref.data(), n) >= kAudibleRMS;
    std::vector<float> residual = m_fdaf.filter(frame, ref);
    const float resRMS = echoBlockRMS(residual.data(), qint64(residual.size()));

    // Double talk: a residual far above the floor is the user's voice, which must not be learnt
    // as echo.
    const bool doubleTalk = m_resFloor && m_erleFrames >= kConfidentFrames && resRMS > 3.0f * *m_resFloor;
    if (!doubleTalk) {
        m_fdaf.adapt(residual);
        if (refPresent && m_delay && micRMS >= kAudibleRMS) {
            m_erleNum = 0.98 * m_erleNum + double(micRMS * micRMS + 1e-12f);
            m_erleDen = 0.98 * m_erleDen + double(resRMS * resRMS + 1e-12f);
            ++m_erleFrames;
            m_resFloor = m_resFloor ? 0.995f * *m_resFloor + 0.005f * resRMS : std::max(1e-4f, resRMS);
        }
    }

    const double erleDB = 10.0 * std::log10(m_erleNum / m_erleDen);
    FrameStats stats{false, false, erleDB, resRMS};
    if (m_delay) {
        stats.refEngaged = isReferenceActive();
        stats.confident = m_erleFrames >= kConfidentFrames && erleDB >= kConfidentERLE;
    }
    return {std::move(residual), stats};
}

bool VoiceEchoCanceller::isReferenceActive() const
{
    if (!m_anchorSet)
        return false;
    return m_micPos - m_delay.value_or(0) < m_far.writeEnd() + m_sampleRate;
}

void VoiceEchoCanceller::lockDelay()
{
    const qint64 n = m_frame;
    const qint64 framesPerSecond = m_sampleRate / n;
    const qint64 framesSinceAnchor = (m_micPos - m_farAnchorPos) / n;
    const qint64 t = std::min(qint64(m_micEnv.size()), framesSinceAnchor);
    if (t < framesPerSecond)
        return;
    const qint64 window = std::min({t - 1, (m_far.writeEnd() - m_farAnchorPos) / n,
                                    qint64(1.2 * double(m_sampleRate) / double(n))});
    if (window < framesPerSecond)
        return;

    std::vector<float> farEnv(static_cast<size_t>(window));
    std::vector<float> block(static_cast<size_t>(n));
    for (qint64 k = 0; k < window; ++k) {
        m_far.read(m_farAnchorPos + k * n, n, block.data());
        farEnv[size_t(k)] = echoBlockRMS(block.data(), n);
    }
    const float farNorm = centreAndNorm(farEnv.data(), window);
    if (!(farNorm > 1e-9f))
        return;

    // The microphone series: the last t envelope values, the oldest first.
    const std::vector<float> mic(m_micEnv.end() - t, m_micEnv.end());
    const qint64 lastLag = t - window;
    std::vector<float> segment(static_cast<size_t>(window));
    const auto correlationAt = [&](qint64 lag) -> std::optional<float> {
        std::copy(mic.begin() + lag, mic.begin() + lag + window, segment.begin());
        const float norm = centreAndNorm(segment.data(), window);
        if (!(norm > 1e-9f))
            return std::nullopt;
        float dot = 0.0f;
        for (qint64 k = 0; k < window; ++k)
            dot += segment[size_t(k)] * farEnv[size_t(k)];
        return dot / (farNorm * norm);
    };
    const qint64 maxLag = std::min(lastLag, qint64(2.5 * double(m_sampleRate) / double(n)));
    std::vector<std::optional<float>> correlations(static_cast<size_t>(maxLag + 1));
    float best = 0.0f;
    std::optional<qint64> bestLag;
    for (qint64 lag = 0; lag <= maxLag; ++lag) {
        correlations[size_t(lag)] = correlationAt(lag);
        if (correlations[size_t(lag)] && *correlations[size_t(lag)] > best) {
            best = *correlations[size_t(lag)];
            bestLag = lag;
        }
    }
    if (!bestLag || best < kLockCorrelation)
        return;
    // The best lag is the frame nearest the echo, which may arrive up to half a frame earlier.
    // The filter only reaches echo at or after the locked delay, so lock at the frame that starts
    // at or before it: the echo lies between the best lag and its better-matching neighbour, and
    // the earlier of the two is taken. A neighbour past the searched lags is not known, so the
    // earlier frame is taken then too.
    qint64 lockLag = *bestLag;
    if (lockLag > 0) {
        const float before = correlations[size_t(lockLag - 1)].value_or(0.0f);
        const bool afterSearched = lockLag + 1 <= lastLag;
        const float after = lockLag + 1 <= maxLag ? correlations[size_t(lockLag + 1)].value_or(0.0f)
                                                  : (afterSearched ? correlationAt(lockLag + 1).value_or(0.0f) : 0.0f);
        if (before > 0.0f && (!afterSearched || before > after))
            lockLag -= 1;
    }
    // Once more than the envelope's length has passed since the anchor, its first value is no
    // longer the anchor's frame: the frames it has dropped belong to the delay too.
    const qint64 uncovered = framesSinceAnchor - t;
    m_delay = (lockLag + uncovered) * n;
}

void VoiceEchoCanceller::reset()
{
    m_far.clear();
    m_pending.clear();
    m_pendingStart = 0;
    m_micEnv.clear();
    m_anchorSet = false;
    m_delay.reset();
    m_resFloor.reset();
    m_erleNum = 1e-9;
    m_erleDen = 1e-9;
    m_erleFrames = 0;
}
