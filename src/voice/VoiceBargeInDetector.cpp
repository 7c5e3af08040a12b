#include "voice/VoiceBargeInDetector.h"

#include <algorithm>
#include <cmath>

VoiceBargeInDetector::VoiceBargeInDetector(double sampleRate, float speechRMS, double minSpeechSeconds)
    : m_sampleRate(std::isfinite(sampleRate) ? qint64(std::round(sampleRate)) : 0),
      m_speechRMS(speechRMS),
      m_minSpeechSeconds(minSpeechSeconds)
{
}

void VoiceBargeInDetector::clearWindow()
{
    m_window.clear();
    m_windowSamples = 0;
    m_speechFrames = 0;
}

bool VoiceBargeInDetector::process(qint64 count, const FrameStats& stats)
{
    if (m_fired)
        return false;
    // Only a locked, confident canceller tells the user's voice from the echo.
    if (!stats.refEngaged || !stats.confident) {
        clearWindow();
        return false;
    }
    if (count <= 0)
        return false;

    const float residual = stats.residualRMS;
    if (!m_leakFloor)
        m_leakFloor = std::max(1e-4f, residual);
    else if (residual < 3.0f * *m_leakFloor)
        m_leakFloor = 0.995f * *m_leakFloor + 0.005f * residual;
    const bool speech = residual >= std::max(3.0f * *m_leakFloor, m_speechRMS);

    m_window.emplace_back(speech, count);
    m_windowSamples += count;
    if (speech)
        m_speechFrames += count;
    while (m_windowSamples > m_sampleRate && !m_window.empty()) {
        const auto [wasSpeech, samples] = m_window.front();
        m_window.pop_front();
        m_windowSamples -= samples;
        if (wasSpeech)
            m_speechFrames -= samples;
    }
    if (m_speechFrames >= qint64(double(m_sampleRate) * m_minSpeechSeconds)) {
        m_fired = true;
        return true;
    }
    return false;
}
