#include "voice/VoiceEchoPipeline.h"

#include <QMutexLocker>

#include <cmath>

VoiceEchoPipeline& VoiceEchoPipeline::shared()
{
    static VoiceEchoPipeline pipeline;
    return pipeline;
}

bool VoiceEchoPipeline::isArmed() const
{
    QMutexLocker locker(&m_lock);
    return m_armed;
}

void VoiceEchoPipeline::pushReferenceWAV(const WavAudio& clip)
{
    Q_UNUSED(clip);
    QMutexLocker locker(&m_lock);
    if (m_armed)
        ++m_referenceClips;
}

int VoiceEchoPipeline::referenceClipCount() const
{
    QMutexLocker locker(&m_lock);
    return m_referenceClips;
}

bool VoiceEchoPipeline::arm(double sampleRate)
{
    QMutexLocker locker(&m_lock);
    if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
        m_armed = false;
        return false;
    }
    m_armed = true;
    m_sampleRate = sampleRate;
    m_referenceClips = 0;
    return true;
}

void VoiceEchoPipeline::disarm()
{
    QMutexLocker locker(&m_lock);
    m_armed = false;
}

bool VoiceEchoPipeline::processMicFrames(const QVector<float>& samples)
{
    QMutexLocker locker(&m_lock);
    if (!m_armed || samples.isEmpty())
        return false;
    // Echo cancellation and the talk-over detector are not built yet: nothing counts as barge-in.
    return false;
}

double VoiceEchoPipeline::sampleRate() const
{
    QMutexLocker locker(&m_lock);
    return m_sampleRate;
}
