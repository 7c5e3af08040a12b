#include "voice/DuplexCaptureTap.h"

#include "voice/VoiceEchoPipeline.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

DuplexCaptureTap::DuplexCaptureTap(VoiceEchoPipeline& pipeline, QObject* parent) : QObject(parent), m_pipeline(pipeline)
{
    qRegisterMetaType<QVector<float>>();
}

double DuplexCaptureTap::inputLevel(const QVector<float>& samples)
{
    if (samples.isEmpty())
        return 0;
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    const double rms = std::sqrt(sum / double(samples.size()));
    return std::clamp(rms * 10.0, 0.0, 1.0);
}

void DuplexCaptureTap::handleBuffer(const QVector<float>& samples, double sampleRate, quint64 run)
{
    const double level = inputLevel(samples);
    if (m_pipeline.isArmed()) {
        const bool bargeIn = !samples.isEmpty() && m_pipeline.processMicFrames(samples);
        emit echoChecked(level, bargeIn, run);
        return;
    }
    emit heard(samples, sampleRate, level, run);
}
