#pragma once

// Synthetic audio for the echo canceller's tests and benchmark: a speech-like reply, the room
// that brings it back to the microphone, a near-end voice, WAV files built chunk by chunk, and
// the "VoiceAEC" log lines collected.

#include "../support/LogCapture.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// A reply's audio: noise whose loudness changes every `segment` samples, with short pauses.
// With a segment of one canceller frame its loudness envelope is distinct at every lag; speech
// changes loudness about every 40 ms.
inline std::vector<float> echoTestSpeechLike(qint64 count, qint64 segment, quint32 seed, float peak = 0.4f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    segment = std::max<qint64>(1, segment);
    std::vector<float> out(static_cast<size_t>(count));
    float gain = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (i % segment == 0) {
            const float draw = level(random);
            gain = draw < 0.15f ? 0.0f : peak * (0.2f + 0.8f * draw);
        }
        out[size_t(i)] = std::clamp(gain * noise(random), -0.99f, 0.99f);
    }
    return out;
}

// The echo the microphone hears: the played audio `delay` samples later through a short path.
inline std::vector<float> echoTestRoom(const std::vector<float>& played, qint64 delay, qint64 totalCount)
{
    struct Tap
    {
        qint64 lag;
        float gain;
    };
    const Tap taps[] = {{0, 0.5f}, {29, 0.2f}, {71, -0.1f}};
    std::vector<float> mic(size_t(totalCount), 0.0f);
    for (qint64 i = 0; i < totalCount; ++i) {
        float sum = 0;
        for (const Tap& tap : taps) {
            const qint64 source = i - delay - tap.lag;
            if (source >= 0 && source < qint64(played.size()))
                sum += tap.gain * played[size_t(source)];
        }
        mic[size_t(i)] = sum;
    }
    return mic;
}

// The user's voice: harmonics of 140 Hz in syllables of about 200 ms.
inline std::vector<float> echoTestNearVoice(qint64 count, double rate, float amplitude)
{
    std::vector<float> out(static_cast<size_t>(count));
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (qint64 i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double syllable = 0.6 + 0.4 * std::sin(twoPi * 5.0 * t);
        double voice = 0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            voice += std::sin(twoPi * 140.0 * harmonic * t) / harmonic;
        out[size_t(i)] = float(amplitude * syllable * voice / 1.5);
    }
    return out;
}

inline void echoTestMix(std::vector<float>& into, const std::vector<float>& add, qint64 at)
{
    for (qint64 i = 0; i < qint64(add.size()) && at + i < qint64(into.size()); ++i)
        if (at + i >= 0)
            into[size_t(at + i)] += add[size_t(i)];
}

inline float echoTestRMS(const std::vector<float>& samples, qint64 from, qint64 count)
{
    double sum = 0;
    const qint64 end = std::min<qint64>(from + count, qint64(samples.size()));
    for (qint64 i = std::max<qint64>(0, from); i < end; ++i)
        sum += double(samples[size_t(i)]) * samples[size_t(i)];
    return count > 0 ? float(std::sqrt(sum / double(count))) : 0.0f;
}

inline QByteArray echoWavLe(quint32 value, int bytes)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(value, out.data());
    return out.left(bytes);
}

inline QByteArray echoWavChunk(const QByteArray& id, const QByteArray& body, quint32 declaredSize)
{
    return id + echoWavLe(declaredSize, 4) + body;
}

inline QByteArray echoWavChunk(const QByteArray& id, const QByteArray& body)
{
    return echoWavChunk(id, body, quint32(body.size()));
}

inline QByteArray echoWavFmtBody(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    return echoWavLe(format, 2) + echoWavLe(channels, 2) + echoWavLe(rate, 4) + echoWavLe(rate * align, 4)
        + echoWavLe(align, 2) + echoWavLe(bits, 2);
}

inline QByteArray echoWavFile(const QByteArray& chunks)
{
    return "RIFF" + echoWavLe(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// 16-bit samples, interleaved as given.
inline QByteArray echoWavSamples(const std::vector<qint16>& samples)
{
    QByteArray out(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
    return out;
}

// Collects the "VoiceAEC" log lines while it lives (other messages pass on).
class EchoLogCapture : public LogCapture
{
public:
    EchoLogCapture() : LogCapture(LogCapture::category("com.kavo.app.VoiceAEC")) {}
};
