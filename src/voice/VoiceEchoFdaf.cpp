#include "voice/VoiceEchoFdaf.h"

#include <algorithm>

Fdaf::Fdaf(qint64 frame, qint64 partitions)
    : m_frame(frame),
      m_m(2 * frame),
      m_partitions(std::max<qint64>(1, partitions)),
      m_bins(frame + 1),
      m_fft(2 * frame),
      m_hRe(size_t(m_partitions * m_bins), 0.0f),
      m_hIm(size_t(m_partitions * m_bins), 0.0f),
      m_xHistRe(size_t(m_partitions * m_bins), 0.0f),
      m_xHistIm(size_t(m_partitions * m_bins), 0.0f),
      m_xPrev(size_t(frame), 0.0f),
      m_power(size_t(m_bins), 1e-6f),
      m_block(size_t(m_m), 0.0f),
      m_time(size_t(m_m), 0.0f),
      m_yRe(size_t(m_bins), 0.0f),
      m_yIm(size_t(m_bins), 0.0f),
      m_eRe(size_t(m_bins), 0.0f),
      m_eIm(size_t(m_bins), 0.0f),
      m_step(size_t(m_bins), 0.0f)
{
}

std::vector<float> Fdaf::filter(const std::vector<float>& mic, const std::vector<float>& far)
{
    if (!m_fft.hasSetup() || qint64(mic.size()) != m_frame || far.size() != mic.size())
        return mic;
    const qint64 n = m_frame;
    const qint64 bins = m_bins;

    // Overlap-save: the previous far frame, then this one.
    std::copy(m_xPrev.begin(), m_xPrev.end(), m_block.begin());
    std::copy(far.begin(), far.end(), m_block.begin() + n);
    std::copy(far.begin(), far.end(), m_xPrev.begin());

    m_newest = (m_newest + m_partitions - 1) % m_partitions;
    float* xRe = m_xHistRe.data() + m_newest * bins;
    float* xIm = m_xHistIm.data() + m_newest * bins;
    m_fft.forward(m_block.data(), xRe, xIm);

    std::fill(m_yRe.begin(), m_yRe.end(), 0.0f);
    std::fill(m_yIm.begin(), m_yIm.end(), 0.0f);
    float* __restrict yRe = m_yRe.data();
    float* __restrict yIm = m_yIm.data();
    for (qint64 p = 0; p < m_partitions; ++p) {
        const float* __restrict hr = m_hRe.data() + p * bins;
        const float* __restrict hi = m_hIm.data() + p * bins;
        const float* __restrict xr = m_xHistRe.data() + historySlot(p) * bins;
        const float* __restrict xi = m_xHistIm.data() + historySlot(p) * bins;
        for (qint64 k = 0; k < bins; ++k) {
            yRe[k] += hr[k] * xr[k] - hi[k] * xi[k];
            yIm[k] += hr[k] * xi[k] + hi[k] * xr[k];
        }
    }

    // The second half of the inverse is the echo estimate of this frame.
    m_fft.inverse(yRe, yIm, m_time.data());
    std::vector<float> residual(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        residual[size_t(i)] = mic[size_t(i)] - m_time[size_t(n + i)];
    return residual;
}

void Fdaf::adapt(const std::vector<float>& residual)
{
    if (!m_fft.hasSetup() || qint64(residual.size()) != m_frame)
        return;
    const qint64 n = m_frame;
    const qint64 bins = m_bins;

    std::fill(m_block.begin(), m_block.begin() + n, 0.0f);
    std::copy(residual.begin(), residual.end(), m_block.begin() + n);
    float* __restrict eRe = m_eRe.data();
    float* __restrict eIm = m_eIm.data();
    m_fft.forward(m_block.data(), eRe, eIm);

    // Normalise the step by the smoothed power of the newest far block.
    const float* x0Re = farRe(0);
    const float* x0Im = farIm(0);
    const float partitions = float(m_partitions);
    float* __restrict step = m_step.data();
    for (qint64 k = 0; k < bins; ++k) {
        m_power[size_t(k)] = 0.9f * m_power[size_t(k)] + 0.1f * (x0Re[k] * x0Re[k] + x0Im[k] * x0Im[k]);
        step[k] = kMu / (m_power[size_t(k)] * partitions + 1e-6f);
    }
    for (qint64 p = 0; p < m_partitions; ++p) {
        float* __restrict hr = m_hRe.data() + p * bins;
        float* __restrict hi = m_hIm.data() + p * bins;
        const float* __restrict xr = m_xHistRe.data() + historySlot(p) * bins;
        const float* __restrict xi = m_xHistIm.data() + historySlot(p) * bins;
        for (qint64 k = 0; k < bins; ++k) {
            const float gRe = xr[k] * eRe[k] + xi[k] * eIm[k];
            const float gIm = xr[k] * eIm[k] - xi[k] * eRe[k];
            hr[k] = kLeak * hr[k] + step[k] * gRe;
            hi[k] = kLeak * hi[k] + step[k] * gIm;
        }
    }
}
