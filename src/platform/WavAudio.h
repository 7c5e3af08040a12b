#pragma once

#include <QByteArray>
#include <QVector>

#include <optional>

// A parsed RIFF/WAVE clip: 16-bit integer or 32-bit float PCM, any channel count. Every offset
// and size is checked in 64-bit arithmetic against the bytes actually present, so a header that
// lies about its sizes can never make a reader run past the buffer.
struct WavAudio
{
    static constexpr qint64 kMaxBytes = 26'214'400; // 25 MiB

    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    // The sample frames, exactly as stored (whole frames only).
    QByteArray pcm;

    qint64 frameCount() const;
    double durationSeconds() const;
    // Channel 0 as floats in -1...1.
    QVector<float> firstChannel() const;

    // Nothing for anything that is not a playable clip: not RIFF/WAVE, no "fmt " before "data",
    // an unsupported encoding, no whole frame, a rate outside 1...384000 Hz, or more than
    // `maxBytes` bytes in all.
    static std::optional<WavAudio> parse(const QByteArray& bytes, qint64 maxBytes = kMaxBytes);
    // A 16-bit mono PCM clip of `samples` (clamped to -1...1).
    static QByteArray encodeMono16(const QVector<float>& samples, int sampleRate);
};
