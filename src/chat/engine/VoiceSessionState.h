#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The phase of a hands-free voice session, as its status line reports it. The case order is
// the case index; each case has its word as raw value.
enum class VoiceSessionState { idle, connecting, listening, thinking, speaking, interrupted, degraded, error };

inline constexpr std::array<VoiceSessionState, 8> kAllVoiceSessionStates{
    VoiceSessionState::idle,     VoiceSessionState::connecting,  VoiceSessionState::listening,
    VoiceSessionState::thinking, VoiceSessionState::speaking,    VoiceSessionState::interrupted,
    VoiceSessionState::degraded, VoiceSessionState::error};

inline QString voiceSessionStateRawValue(VoiceSessionState state)
{
    switch (state) {
    case VoiceSessionState::idle: return QStringLiteral("idle");
    case VoiceSessionState::connecting: return QStringLiteral("connecting");
    case VoiceSessionState::listening: return QStringLiteral("listening");
    case VoiceSessionState::thinking: return QStringLiteral("thinking");
    case VoiceSessionState::speaking: return QStringLiteral("speaking");
    case VoiceSessionState::interrupted: return QStringLiteral("interrupted");
    case VoiceSessionState::degraded: return QStringLiteral("degraded");
    case VoiceSessionState::error: return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

// Exact, case-sensitive match of the raw value; nothing for any other text.
inline std::optional<VoiceSessionState> voiceSessionStateFromRawValue(const QString& raw)
{
    for (VoiceSessionState state : kAllVoiceSessionStates) {
        if (voiceSessionStateRawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

// Hashes the raw value.
inline size_t qHash(VoiceSessionState state, size_t seed = 0)
{
    return qHash(voiceSessionStateRawValue(state), seed);
}
