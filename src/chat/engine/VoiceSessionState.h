#pragma once

// The phase of a hands-free voice session, as its status line reports it.
enum class VoiceSessionState { idle, connecting, listening, thinking, speaking, interrupted, degraded, error };
