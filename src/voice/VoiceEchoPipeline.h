#pragma once

#include <QByteArray>
#include <QMutex>
#include <QVector>

#include <memory>
#include <optional>

class VoiceBargeInDetector;
class VoiceEchoCanceller;

// The process-wide echo pipeline shared by the hands-free session and the speech playback: while
// armed for a reply, the playback hands it the reply's audio as the far-end reference, and each
// microphone buffer runs through the echo canceller into the barge-in detector, which tells
// whether the user talks over the reply. The residual audio goes nowhere else.
//
// Every member takes `m_lock` for the whole operation, so a microphone buffer is processed
// entirely before or after an arming, disarming or reference placement. Building or dropping a
// canceller, decoding and resampling a reply all happen outside the lock, so the microphone's
// thread never waits for that work.
class VoiceEchoPipeline
{
public:
    static constexpr double kMinSampleRate = 8000;
    static constexpr double kMaxSampleRate = 96000;

    static VoiceEchoPipeline& shared();

    VoiceEchoPipeline();
    ~VoiceEchoPipeline();
    VoiceEchoPipeline(const VoiceEchoPipeline&) = delete;
    VoiceEchoPipeline& operator=(const VoiceEchoPipeline&) = delete;

    bool isArmed() const;
    // A fresh canceller and detector for a microphone at `sampleRate`; false (and disarmed) for a
    // rate that is not finite or outside 8 to 96 kHz, or when the FFT cannot be set up.
    bool arm(double sampleRate);
    void disarm();
    // One microphone buffer at the armed rate: true when barge-in fired on one of the frames it
    // completed. False whenever not armed.
    bool processMicFrames(const QVector<float>& samples);
    // The bytes of a reply's WAV that has just started playing, as the echo reference; no effect
    // unless armed. `startedAt` is heardPosition() noted just before the reply started playing;
    // without it, the position when this is called.
    void pushReferenceWAV(const QByteArray& wavBytes, std::optional<qint64> startedAt = std::nullopt);
    // Microphone samples the armed canceller has heard so far; nothing while disarmed. The
    // microphone runs on its own thread, so the playback notes this before a reply starts.
    std::optional<qint64> heardPosition() const;
    // The echo delay the canceller has locked, in samples; nothing while unlocked or disarmed.
    std::optional<qint64> lockedDelay() const;

private:
    mutable QMutex m_lock;
    std::unique_ptr<VoiceEchoCanceller> m_canceller;
    std::unique_ptr<VoiceBargeInDetector> m_detector;
    bool m_isArmed = false;
    // Raised by every arming and disarming, so a reference prepared outside the lock for one
    // arming never reaches the canceller of the next.
    quint64 m_armGeneration = 0;
};
