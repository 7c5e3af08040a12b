#pragma once

#include "platform/WavAudio.h"

#include <QMutex>

// The process-wide echo pipeline shared by the hands-free session and the speech playback: while
// armed for a reply, the playback hands it the reply's audio as the far-end reference. The
// audio input thread calls it under `lock`.
class VoiceEchoPipeline
{
public:
    static VoiceEchoPipeline& shared();

    bool isArmed() const;
    // The reply's clip as reference; ignored while not armed.
    void pushReferenceWAV(const WavAudio& clip);
    // How many reference clips were taken since the last arm (diagnostics).
    int referenceClipCount() const;

    void arm();
    void disarm();

private:
    mutable QMutex m_lock;
    bool m_armed = false;
    int m_referenceClips = 0;
};
