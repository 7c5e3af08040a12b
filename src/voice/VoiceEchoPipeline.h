#pragma once

#include "platform/WavAudio.h"

#include <QMutex>
#include <QVector>

// The process-wide echo pipeline shared by the hands-free session and the speech playback: while
// armed for a reply, the playback hands it the reply's audio as the far-end reference and the
// microphone's buffers are checked for the user talking over the reply (barge-in). Every member
// locks `m_lock`, so the microphone's thread and the GUI thread may call it.
class VoiceEchoPipeline
{
public:
    static constexpr double kMinSampleRate = 8000;
    static constexpr double kMaxSampleRate = 96000;

    static VoiceEchoPipeline& shared();

    bool isArmed() const;
    // The reply's clip as reference; ignored while not armed.
    void pushReferenceWAV(const WavAudio& clip);
    // How many reference clips were taken since the last arm (diagnostics).
    int referenceClipCount() const;

    // Arms for a microphone at `sampleRate`; false (and stays disarmed) for a rate outside
    // 8 to 96 kHz or not finite.
    bool arm(double sampleRate);
    void disarm();
    // One microphone buffer while armed: whether the user is talking over the reply.
    bool processMicFrames(const QVector<float>& samples);
    double sampleRate() const;

private:
    mutable QMutex m_lock;
    bool m_armed = false;
    double m_sampleRate = 0;
    int m_referenceClips = 0;
};
