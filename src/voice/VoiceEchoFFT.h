#pragma once

#include <QtGlobal>

#include <vector>

struct kiss_fftr_state;

// A real-input FFT of one power-of-two length on kissfft (single precision). Forward is the unscaled
// DFT, X[k] = sum x[t]·e^(−2πi·k·t/n); inverse is scaled by 1/n, so inverse(forward(x)) == x.
// A real block has a conjugate-symmetric spectrum, so the working calls carry bins 0…n/2 only.
// Not thread-safe: one transform per owner, used under its owner's lock.
class RealFFT
{
public:
    // `n` is a positive power of two. When kissfft cannot set it up, the transform has no setup:
    // the failure is logged and every call yields zeros.
    explicit RealFFT(qint64 n);
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    qint64 size() const { return m_n; }
    unsigned log2n() const { return m_log2n; }
    qint64 bins() const { return m_n / 2 + 1; }
    bool hasSetup() const { return m_forward != nullptr && m_inverse != nullptr; }

    // `block` holds n samples; `re` and `im` receive bins 0…n/2.
    void forward(const float* block, float* re, float* im);
    // Bins 0…n/2 of a conjugate-symmetric spectrum (the imaginary parts of bins 0 and n/2 do not
    // reach the real output) into n real samples, scaled by 1/n.
    void inverse(const float* re, const float* im, float* out);

    // The whole spectrum: n real and n imaginary parts; n zeros each without a setup or for a
    // block that is not n samples long.
    struct Spectrum
    {
        std::vector<float> re;
        std::vector<float> im;
    };
    Spectrum forward(const std::vector<float>& block);
    // The real parts of the inverse of any n-bin spectrum, scaled by 1/n; n zeros without a setup
    // or for parts of another length.
    std::vector<float> inverse(const std::vector<float>& re, const std::vector<float>& im);

private:
    qint64 m_n = 0;
    unsigned m_log2n = 0;
    std::vector<float> m_real;
    std::vector<float> m_complex; // n/2 + 1 interleaved complex values
    kiss_fftr_state* m_forward = nullptr;
    kiss_fftr_state* m_inverse = nullptr;
};
