#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// A reply's audio as the echo reference: mono samples in [−1, 1) and their rate.
struct VoiceReferenceAudio
{
    std::vector<float> samples;
    double sampleRate = 0;
};

// Reads a 16-bit integer PCM WAV of 1 or 2 channels at 8000…96000 Hz, at most 8 MiB and
// 2,000,000 frames, into mono (the mean of the channels). Nothing for anything else.
std::optional<VoiceReferenceAudio> parseVoiceReferenceWAV(const QByteArray& bytes);
