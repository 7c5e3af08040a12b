#pragma once

#include <QList>
#include <QString>

class UserDefaults;

// The per-surface motion switches: Booleans in the user defaults, each on when absent.
enum class MotionSurfaceSwitch {
    SubagentIndicators,   // "kavo_motion_subagent_indicators"
    ChatAutoScrollInertia, // "kavo_motion_chat_auto_scroll_inertia"
    ChatStreamingReveal,  // "kavo_motion_chat_streaming_reveal"
    TerminalStreaming,    // "kavo_motion_terminal_streaming"
    VoicePulse,           // "kavo_motion_voice_pulse"
    ArrivalHighlight,     // "kavo_motion_arrival_highlight"
};

namespace MotionSurfaceSwitches {
const QList<MotionSurfaceSwitch>& all();
QString key(MotionSurfaceSwitch surface);
// The stored switch; a missing key, or a value that is not a Boolean, reads as on.
bool isOn(MotionSurfaceSwitch surface, const UserDefaults& defaults);
bool isOn(MotionSurfaceSwitch surface);
} // namespace MotionSurfaceSwitches
