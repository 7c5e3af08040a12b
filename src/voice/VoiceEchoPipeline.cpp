#include "voice/VoiceEchoPipeline.h"

#include <QMutexLocker>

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

void VoiceEchoPipeline::arm()
{
    QMutexLocker locker(&m_lock);
    m_armed = true;
    m_referenceClips = 0;
}

void VoiceEchoPipeline::disarm()
{
    QMutexLocker locker(&m_lock);
    m_armed = false;
}
