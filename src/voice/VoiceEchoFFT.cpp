#include "voice/VoiceEchoFFT.h"

#include "platform/OnDemandLibrary.h"
#include "voice/VoiceEchoLog.h"

#include <kiss_fftr.h>

#include <QString>

#include <algorithm>

namespace {

// kissfft is opened with the first transform a voice session sets up, not at start.
#define KAVO_KISSFFT_FUNCTIONS(X) X(kiss_fftr_alloc) X(kiss_fftr) X(kiss_fftri)

KAVO_ON_DEMAND_LIBRARY(KissFftLibrary, kissFftLibrary, "kissfft-float", 131, KAVO_KISSFFT_FUNCTIONS, [](const QString& error) {
    qCCritical(lcVoiceAEC).noquote() << "kissfft could not be loaded:" << error;
})

unsigned log2OfPowerOfTwo(qint64 n)
{
    unsigned bits = 0;
    while ((qint64(1) << bits) < n)
        ++bits;
    return bits;
}

kiss_fft_cpx* complexValues(std::vector<float>& interleaved)
{
    return reinterpret_cast<kiss_fft_cpx*>(interleaved.data());
}

} // namespace

static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "kissfft must be built for float samples");

RealFFT::RealFFT(qint64 n) : m_n(n), m_log2n(n > 0 ? log2OfPowerOfTwo(n) : 0)
{
    if (n < 2 || (n & (n - 1)) != 0 || n > (qint64(1) << 30)) {
        qCCritical(lcVoiceAEC).noquote() << QString::asprintf("vDSP_create_fftsetup failed length=%ld", long(n));
        return;
    }
    // kissfft allocates its own tables, so setting transforms up needs no lock.
    const KissFftLibrary& kissfft = kissFftLibrary();
    if (kissfft.loaded) {
        m_forward = kissfft.kiss_fftr_alloc(int(n), 0, nullptr, nullptr);
        m_inverse = kissfft.kiss_fftr_alloc(int(n), 1, nullptr, nullptr);
    }
    if (hasSetup()) {
        m_real.assign(size_t(n), 0.0f);
        m_complex.assign(size_t(n + 2), 0.0f);
    } else {
        qCCritical(lcVoiceAEC).noquote() << QString::asprintf("vDSP_create_fftsetup failed length=%ld", long(n));
    }
}

RealFFT::~RealFFT()
{
    kiss_fftr_free(m_forward);
    kiss_fftr_free(m_inverse);
}

void RealFFT::forward(const float* block, float* re, float* im)
{
    const qint64 bins = this->bins();
    if (!hasSetup()) {
        std::fill(re, re + bins, 0.0f);
        std::fill(im, im + bins, 0.0f);
        return;
    }
    kissFftLibrary().kiss_fftr(m_forward, block, complexValues(m_complex));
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
    kissFftLibrary().kiss_fftri(m_inverse, complexValues(m_complex), m_real.data());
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
