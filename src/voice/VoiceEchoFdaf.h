#pragma once

#include "voice/VoiceEchoFFT.h"

#include <QtGlobal>

#include <vector>

// The adaptive echo filter: partitioned-block frequency-domain filtering with overlap-save over
// frames of N samples and P partitions (FFT length 2N, bins 0…N kept), adapted by a normalised,
// leaky update applied directly to the spectra (no gradient constraint). All storage is sized at
// creation; a frame allocates only its residual.
class Fdaf
{
public:
    static constexpr float kMu = 0.5f;
    static constexpr float kLeak = 0.9995f;

    Fdaf(qint64 frame, qint64 partitions);

    qint64 frame() const { return m_frame; }
    qint64 fftLength() const { return m_m; }
    qint64 partitions() const { return m_partitions; }
    qint64 bins() const { return m_bins; }
    bool hasFFTSetup() const { return m_fft.hasSetup(); }

    // The residual of a microphone frame against the echo of the far frame and the P − 1 before
    // it. Without an FFT setup, or when either frame is not N samples long, the microphone frame
    // comes back unchanged and nothing changes.
    std::vector<float> filter(const std::vector<float>& mic, const std::vector<float>& far);
    // One update of every partition from the residual of the last filtered frame.
    void adapt(const std::vector<float>& residual);

    // Partition p (0 = the newest far block): filter spectrum and far spectrum, bins 0…N.
    const float* filterRe(qint64 p) const { return m_hRe.data() + p * m_bins; }
    const float* filterIm(qint64 p) const { return m_hIm.data() + p * m_bins; }
    const float* farRe(qint64 p) const { return m_xHistRe.data() + historySlot(p) * m_bins; }
    const float* farIm(qint64 p) const { return m_xHistIm.data() + historySlot(p) * m_bins; }

private:
    // The far spectra form a ring, newest first from `m_newest`, so a new block replaces the
    // oldest without moving the others.
    qint64 historySlot(qint64 p) const { return (m_newest + p) % m_partitions; }

    qint64 m_frame = 0;
    qint64 m_m = 0;
    qint64 m_partitions = 0;
    qint64 m_bins = 0;
    RealFFT m_fft;
    std::vector<float> m_hRe;
    std::vector<float> m_hIm;
    std::vector<float> m_xHistRe;
    std::vector<float> m_xHistIm;
    qint64 m_newest = 0;
    std::vector<float> m_xPrev;
    std::vector<float> m_power;
    // Scratch of one frame step.
    std::vector<float> m_block;
    std::vector<float> m_time;
    std::vector<float> m_yRe;
    std::vector<float> m_yIm;
    std::vector<float> m_eRe;
    std::vector<float> m_eIm;
    std::vector<float> m_step;
};
