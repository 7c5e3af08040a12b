#pragma once

#include "voice/VoiceEchoCanceller.h"

#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>

// Decides that the user talks over the reply: 0.3 s of loud residual within about the last
// second, all while the canceller is engaged and confident. Fires at most once.
class VoiceBargeInDetector
{
public:
    static constexpr float kSpeechRMS = 0.03f;
    static constexpr double kMinSpeechSeconds = 0.3;

    VoiceBargeInDetector(double sampleRate, float speechRMS = kSpeechRMS, double minSpeechSeconds = kMinSpeechSeconds);

    // One frame of `count` samples; true on the frame that fires.
    bool process(qint64 count, const FrameStats& stats);

    bool fired() const { return m_fired; }
    qint64 sampleRate() const { return m_sampleRate; }
    qint64 speechSamples() const { return m_speechFrames; }
    std::optional<float> leakFloor() const { return m_leakFloor; }

private:
    void clearWindow();

    qint64 m_sampleRate = 0;
    float m_speechRMS = kSpeechRMS;
    double m_minSpeechSeconds = kMinSpeechSeconds;
    bool m_fired = false;
    // Samples judged as speech within the window.
    qint64 m_speechFrames = 0;
    // The recent frames, oldest first: judged as speech, sample count.
    std::deque<std::pair<bool, qint64>> m_window;
    qint64 m_windowSamples = 0;
    std::optional<float> m_leakFloor;
};
