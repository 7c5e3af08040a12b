#pragma once

#include "voice/VoiceEchoFarBuffer.h"
#include "voice/VoiceEchoFdaf.h"

#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

// What one processed microphone frame tells the barge-in detector.
struct FrameStats
{
    // The delay is locked and the reference still plays or ended less than a second ago.
    bool refEngaged = false;
    // The delay is locked, 50 frames fed the ERLE estimate and it is at least 6 dB.
    bool confident = false;
    double erleDB = 0.0;
    // RMS of the residual frame (of the raw frame while no reference has been placed).
    float residualRMS = 0.0f;

    bool operator==(const FrameStats&) const = default;
};

// Linear resampling that maps the first and last samples onto each other. Returns the input
// unchanged when a rate is not positive, the rates agree or there are no samples; nothing (and a
// log line) when the result would exceed 4,000,000 samples.
std::vector<float> resampleLinear(std::vector<float> samples, double sourceRate, double targetRate);

// Root mean square of a block; 0 for an empty one.
float echoBlockRMS(const float* samples, qint64 count);

// Removes the echo of the played reply (the far end) from the microphone (the near end) so that
// barge-in reacts to the user's voice: a frequency-domain adaptive filter over frames of N
// samples, an automatic delay lock by correlating loudness envelopes, a running ERLE estimate and
// a residual floor that freezes adaptation while the user talks over the echo.
// Not thread-safe: its pipeline calls it under one lock.
class VoiceEchoCanceller
{
public:
    using Frame = std::pair<std::vector<float>, FrameStats>;

    static constexpr qint64 kMicEnvelopeFrames = 1000;
    static constexpr double kFarSeconds = 30.0;

    explicit VoiceEchoCanceller(double sampleRate);

    // The FFT could be set up; a canceller without it must not be used.
    bool hasFFTSetup() const { return m_fdaf.hasFFTSetup(); }

    // Reference audio that has just started playing, at its own rate.
    void pushReference(std::vector<float> samples, double sampleRate) { pushReference(std::move(samples), sampleRate, heardPosition()); }
    // The same for audio that started playing when the microphone had heard `startedAt` samples
    // (clamped to what it has heard): the microphone runs on while a reply is decoded, so the
    // pipeline notes the position when the reply is handed over.
    void pushReference(std::vector<float> samples, double sampleRate, qint64 startedAt);
    // Microphone samples heard so far, framed or still pending.
    qint64 heardPosition() const { return m_micPos + pendingCount(); }
    // Microphone samples at sampleRate(): one residual frame and its stats per complete frame.
    std::vector<Frame> process(const float* samples, qint64 count);
    std::vector<Frame> process(const std::vector<float>& samples)
    {
        return process(samples.data(), qint64(samples.size()));
    }
    // Forgets the reference and the estimates; keeps the filter's spectra, the microphone position
    // and the count of lock attempts.
    void reset();
    bool isReferenceActive() const;

    qint64 sampleRate() const { return m_sampleRate; }
    qint64 frameLength() const { return m_frame; }
    qint64 partitions() const { return m_fdaf.partitions(); }
    qint64 micPosition() const { return m_micPos; }
    qint64 pendingCount() const { return qint64(m_pending.size()) - m_pendingStart; }
    bool anchorSet() const { return m_anchorSet; }
    std::optional<qint64> delay() const { return m_delay; }
    qint64 farAnchorPosition() const { return m_farAnchorPos; }
    qint64 erleFrames() const { return m_erleFrames; }
    std::optional<float> residualFloor() const { return m_resFloor; }
    qint64 delayLockAttempts() const { return m_delayLockAttempts; }
    const FarBuffer& farBuffer() const { return m_far; }

private:
    Frame processFrame(const float* frame);
    void lockDelay();

    qint64 m_sampleRate = 8000;
    qint64 m_frame = 128;
    Fdaf m_fdaf;
    FarBuffer m_far;
    std::vector<float> m_pending;
    qint64 m_pendingStart = 0;
    qint64 m_micPos = 0;
    bool m_anchorSet = false;
    std::optional<qint64> m_delay;
    qint64 m_farAnchorPos = 0;
    std::deque<float> m_micEnv;
    double m_erleNum = 1e-9;
    double m_erleDen = 1e-9;
    qint64 m_erleFrames = 0;
    std::optional<float> m_resFloor;
    bool m_pendingOverflowLogged = false;
    qint64 m_delayLockAttempts = 0;
};
