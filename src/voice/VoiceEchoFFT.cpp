#include "voice/VoiceEchoFFT.h"

#include "voice/VoiceEchoLog.h"

#include <fftw3.h>

#include <QString>

#include <algorithm>
#include <mutex>

namespace {

// FFTW's planner is not thread-safe, and cancellers are made on the GUI thread while tests and
// benchmarks may make them elsewhere; executing a plan needs no lock.
std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

unsigned log2OfPowerOfTwo(qint64 n)
{
    unsigned bits = 0;
    while ((qint64(1) << bits) < n)
        ++bits;
    return bits;
}

} // namespace

RealFFT::RealFFT(qint64 n) : m_n(n), m_log2n(n > 0 ? log2OfPowerOfTwo(n) : 0)
{
    if (n < 2 || (n & (n - 1)) != 0 || n > (qint64(1) << 30)) {
        qCCritical(lcVoiceAEC).noquote() << QString::asprintf("vDSP_create_fftsetup failed length=%ld", long(n));
        return;
    }
    const std::lock_guard<std::mutex> planner(fftwPlannerMutex());
    m_real = fftwf_alloc_real(size_t(n));
    m_complex = reinterpret_cast<float*>(fftwf_alloc_complex(size_t(n / 2 + 1)));
    if (m_real && m_complex) {
        auto* spectrum = reinterpret_cast<fftwf_complex*>(m_complex);
        m_forward = fftwf_plan_dft_r2c_1d(int(n), m_real, spectrum, FFTW_ESTIMATE);
        m_inverse = fftwf_plan_dft_c2r_1d(int(n), spectrum, m_real, FFTW_ESTIMATE);
    }
    if (!hasSetup())
        qCCritical(lcVoiceAEC).noquote() << QString::asprintf("vDSP_create_fftsetup failed length=%ld", long(n));
}

RealFFT::~RealFFT()
{
    const std::lock_guard<std::mutex> planner(fftwPlannerMutex());
    if (m_forward)
        fftwf_destroy_plan(m_forward);
    if (m_inverse)
        fftwf_destroy_plan(m_inverse);
    fftwf_free(m_real);
    fftwf_free(m_complex);
}

void RealFFT::forward(const float* block, float* re, float* im)
{
    const qint64 bins = this->bins();
    if (!hasSetup()) {
        std::fill(re, re + bins, 0.0f);
        std::fill(im, im + bins, 0.0f);
        return;
    }
    std::copy(block, block + m_n, m_real);
    fftwf_execute(m_forward);
    for (qint64 k = 0; k < bins; ++k) {
        re[k] = m_complex[2 * k];
        im[k] = m_complex[2 * k + 1];
    }
}

void RealFFT::inverse(const float* re, const float* im, float* out)
{
    if (!hasSetup()) {
        std::fill(out, out + m_n, 0.0f);
        return;
    }
    const qint64 bins = this->bins();
    for (qint64 k = 0; k < bins; ++k) {
        m_complex[2 * k] = re[k];
        m_complex[2 * k + 1] = im[k];
    }
    fftwf_execute(m_inverse);
    const float scale = 1.0f / float(m_n);
    for (qint64 t = 0; t < m_n; ++t)
        out[t] = m_real[t] * scale;
}

RealFFT::Spectrum RealFFT::forward(const std::vector<float>& block)
{
    Spectrum spectrum{std::vector<float>(size_t(m_n), 0.0f), std::vector<float>(size_t(m_n), 0.0f)};
    if (!hasSetup() || qint64(block.size()) != m_n)
        return spectrum;
    forward(block.data(), spectrum.re.data(), spectrum.im.data());
    // The upper half of a real block's spectrum mirrors the lower half, conjugated.
    for (qint64 k = bins(); k < m_n; ++k) {
        spectrum.re[size_t(k)] = spectrum.re[size_t(m_n - k)];
        spectrum.im[size_t(k)] = -spectrum.im[size_t(m_n - k)];
    }
    return spectrum;
}

std::vector<float> RealFFT::inverse(const std::vector<float>& re, const std::vector<float>& im)
{
    std::vector<float> out(size_t(m_n), 0.0f);
    if (!hasSetup() || qint64(re.size()) != m_n || qint64(im.size()) != m_n)
        return out;
    // The real part of an inverse transform only sees the conjugate-symmetric part of the
    // spectrum, (X[k] + conj X[n−k]) / 2, which the real-output transform takes.
    const qint64 bins = this->bins();
    std::vector<float> symRe(static_cast<size_t>(bins));
    std::vector<float> symIm(static_cast<size_t>(bins));
    for (qint64 k = 0; k < bins; ++k) {
        const size_t mirror = size_t((m_n - k) % m_n);
        symRe[size_t(k)] = 0.5f * (re[size_t(k)] + re[mirror]);
        symIm[size_t(k)] = 0.5f * (im[size_t(k)] - im[mirror]);
    }
    inverse(symRe.data(), symIm.data(), out.data());
    return out;
}
