#include "voice/VoiceEchoReferenceWAV.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 kReferenceMinBytes = 44;
constexpr qint64 kReferenceMaxBytes = 8'388'608;
constexpr qint64 kReferenceMaxFrames = 2'000'000;

quint16 referenceU16(const char* at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 referenceU32(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

} // namespace

std::optional<VoiceReferenceAudio> parseVoiceReferenceWAV(const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    if (size < kReferenceMinBytes || size > kReferenceMaxBytes)
        return std::nullopt;
    const char* data = bytes.constData();
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;

    qint64 channels = 1;
    qint64 bits = 16;
    qint64 rate = 0;
    qint64 dataOffset = -1;
    qint64 dataLength = 0;
    // Every offset is 64-bit and checked against the bytes present before it is read.
    qint64 offset = 12;
    while (size - offset >= 8) {
        const char* header = data + offset;
        const qint64 chunkSize = referenceU32(header + 4);
        const qint64 body = offset + 8;
        if (chunkSize > size - body)
            break;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (chunkSize < 16 || referenceU16(data + body) != 1)
                return std::nullopt;
            channels = referenceU16(data + body + 2);
            rate = referenceU32(data + body + 4);
            bits = referenceU16(data + body + 14);
        } else if (std::memcmp(header, "data", 4) == 0) {
            dataOffset = body;
            dataLength = chunkSize;
        }
        offset = body + chunkSize + (chunkSize % 2);
    }

    if (dataOffset < 0 || rate < 8000 || rate > 96000 || bits != 16 || channels < 1 || channels > 2)
        return std::nullopt;
    const qint64 frameBytes = 2 * channels;
    if (dataLength % frameBytes != 0)
        return std::nullopt;
    const qint64 frames = dataLength / frameBytes;
    if (frames < 1 || frames > kReferenceMaxFrames)
        return std::nullopt;

    VoiceReferenceAudio audio;
    audio.sampleRate = double(rate);
    audio.samples.resize(size_t(frames));
    const char* samples = data + dataOffset;
    const float scale = 1.0f / 32768.0f;
    for (qint64 i = 0; i < frames; ++i) {
        const char* frame = samples + i * frameBytes;
        float sum = 0.0f;
        for (qint64 c = 0; c < channels; ++c)
            sum += float(qint16(referenceU16(frame + 2 * c))) * scale;
        audio.samples[size_t(i)] = sum / float(channels);
    }
    return audio;
}
