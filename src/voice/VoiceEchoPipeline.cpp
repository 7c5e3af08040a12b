#include "voice/VoiceEchoPipeline.h"

#include "voice/VoiceBargeInDetector.h"
#include "voice/VoiceEchoCanceller.h"
#include "voice/VoiceEchoLog.h"
#include "voice/VoiceEchoReferenceWAV.h"

#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

VoiceEchoPipeline& VoiceEchoPipeline::shared()
{
    static VoiceEchoPipeline pipeline;
    return pipeline;
}

VoiceEchoPipeline::VoiceEchoPipeline() = default;
VoiceEchoPipeline::~VoiceEchoPipeline() = default;

bool VoiceEchoPipeline::isArmed() const
{
    QMutexLocker locker(&m_lock);
    return m_isArmed;
}

bool VoiceEchoPipeline::arm(double sampleRate)
{
    std::unique_ptr<VoiceEchoCanceller> canceller;
    std::unique_ptr<VoiceBargeInDetector> detector;
    const bool validRate = std::isfinite(sampleRate) && sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
    if (!validRate) {
        qCCritical(lcVoiceAEC).noquote() << QString::asprintf("refuse arm with invalid sampleRate=%f", sampleRate);
    } else {
        canceller = std::make_unique<VoiceEchoCanceller>(sampleRate);
        if (!canceller->hasFFTSetup()) {
            qCCritical(lcVoiceAEC).noquote() << QString::asprintf("refuse arm: FFT setup failed sampleRate=%f", sampleRate);
            canceller.reset();
        } else {
            detector = std::make_unique<VoiceBargeInDetector>(sampleRate);
        }
    }
    const bool armed = canceller != nullptr;
    {
        QMutexLocker locker(&m_lock);
        std::swap(m_canceller, canceller);
        std::swap(m_detector, detector);
        m_isArmed = armed;
        ++m_armGeneration;
    }
    // The replaced canceller and detector go here, outside the lock.
    return armed;
}

void VoiceEchoPipeline::disarm()
{
    std::unique_ptr<VoiceEchoCanceller> canceller;
    std::unique_ptr<VoiceBargeInDetector> detector;
    {
        QMutexLocker locker(&m_lock);
        // A dropped canceller is never used again, so it is released rather than reset.
        std::swap(m_canceller, canceller);
        std::swap(m_detector, detector);
        m_isArmed = false;
        ++m_armGeneration;
    }
}

bool VoiceEchoPipeline::processMicFrames(const QVector<float>& samples)
{
    QMutexLocker locker(&m_lock);
    if (!m_isArmed || !m_canceller || !m_detector)
        return false;
    const std::vector<VoiceEchoCanceller::Frame> frames = m_canceller->process(samples.constData(), samples.size());
    for (const VoiceEchoCanceller::Frame& frame : frames) {
        if (m_detector->process(qint64(frame.first.size()), frame.second))
            return true;
    }
    return false;
}

void VoiceEchoPipeline::pushReferenceWAV(const QByteArray& wavBytes, std::optional<qint64> startedAt)
{
    // The microphone keeps capturing on its own thread while the reply is decoded and resampled,
    // so the reply is placed where the microphone was when it started playing.
    quint64 generation = 0;
    double rate = 0;
    bool armed = false;
    {
        QMutexLocker locker(&m_lock);
        armed = m_isArmed && m_canceller;
        if (armed) {
            generation = m_armGeneration;
            rate = double(m_canceller->sampleRate());
            startedAt = std::min(startedAt.value_or(m_canceller->heardPosition()), m_canceller->heardPosition());
        }
    }
    std::optional<VoiceReferenceAudio> audio = parseVoiceReferenceWAV(wavBytes);
    if (!audio) {
        qCCritical(lcVoiceAEC).noquote()
            << QString::asprintf("AEC reference WAV decode failed bytes=%ld", long(wavBytes.size()));
        return;
    }
    if (!armed)
        return;
    // Resampled to the canceller's rate here, so placing it under the lock is one copy.
    std::vector<float> reference = resampleLinear(std::move(audio->samples), audio->sampleRate, rate);
    if (reference.empty())
        return;
    QMutexLocker locker(&m_lock);
    if (m_isArmed && m_canceller && m_armGeneration == generation)
        m_canceller->pushReference(std::move(reference), rate, *startedAt);
}

std::optional<qint64> VoiceEchoPipeline::heardPosition() const
{
    QMutexLocker locker(&m_lock);
    return m_isArmed && m_canceller ? std::optional<qint64>(m_canceller->heardPosition()) : std::nullopt;
}

std::optional<qint64> VoiceEchoPipeline::lockedDelay() const
{
    QMutexLocker locker(&m_lock);
    return m_isArmed && m_canceller ? m_canceller->delay() : std::nullopt;
}
