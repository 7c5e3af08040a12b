#include "platform/WavAudio.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr quint16 kWavFormatPCM = 1;
constexpr quint16 kWavFormatFloat = 3;
constexpr quint16 kWavFormatExtensible = 0xFFFE;

quint16 wavReadU16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

quint32 wavReadU32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

} // namespace

qint64 WavAudio::frameCount() const
{
    const qint64 frameBytes = qint64(channels) * (bitsPerSample / 8);
    return frameBytes > 0 ? pcm.size() / frameBytes : 0;
}

double WavAudio::durationSeconds() const
{
    return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0;
}

QVector<float> WavAudio::firstChannel() const
{
    QVector<float> out;
    const qint64 frames = frameCount();
    out.reserve(frames);
    const int stride = channels * (bitsPerSample / 8);
    const char* data = pcm.constData();
    for (qint64 i = 0; i < frames; ++i) {
        const char* sample = data + i * stride;
        if (isFloat) {
            float value;
            std::memcpy(&value, sample, sizeof value);
            out.append(std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f);
        } else {
            out.append(float(qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(sample))) / 32768.0f);
        }
    }
    return out;
}

std::optional<WavAudio> WavAudio::parse(const QByteArray& bytes, qint64 maxBytes)
{
    const qint64 total = bytes.size();
    if (total < 12 || total > maxBytes)
        return std::nullopt;
    if (std::memcmp(bytes.constData(), "RIFF", 4) != 0 || std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavAudio clip;
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= total) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = wavReadU32(bytes, at + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > total)
                return std::nullopt;
            quint16 format = wavReadU16(bytes, body);
            clip.channels = wavReadU16(bytes, body + 2);
            clip.sampleRate = int(std::min<quint32>(wavReadU32(bytes, body + 4), 0x7fffffff));
            clip.bitsPerSample = wavReadU16(bytes, body + 14);
            if (format == kWavFormatExtensible) {
                if (size < 40 || body + 26 > total)
                    return std::nullopt;
                format = wavReadU16(bytes, body + 24); // first two bytes of the sub-format GUID
            }
            if (format == kWavFormatPCM && clip.bitsPerSample == 16)
                clip.isFloat = false;
            else if (format == kWavFormatFloat && clip.bitsPerSample == 32)
                clip.isFloat = true;
            else
                return std::nullopt;
            if (clip.channels < 1 || clip.sampleRate < 1 || clip.sampleRate > 384000)
                return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            // A streamed clip may claim more than it holds: keep what is really there.
            const qint64 available = std::min(size, total - body);
            const qint64 frameBytes = qint64(clip.channels) * (clip.bitsPerSample / 8);
            const qint64 whole = available - available % frameBytes;
            if (whole <= 0)
                return std::nullopt;
            clip.pcm = bytes.mid(body, whole);
            return clip;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

QByteArray WavAudio::encodeMono16(const QVector<float>& samples, int sampleRate)
{
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray out(44 + qsizetype(dataBytes), Qt::Uninitialized);
    uchar* p = reinterpret_cast<uchar*>(out.data());
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(kWavFormatPCM, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        qToLittleEndian<qint16>(qint16(std::lround(clamped * 32767.0f)), p + 44 + i * 2);
    }
    return out;
}
