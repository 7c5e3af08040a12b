#include "design/MotionSurfaceSwitch.h"

#include "platform/UserDefaults.h"

const QList<MotionSurfaceSwitch>& MotionSurfaceSwitches::all()
{
    static const QList<MotionSurfaceSwitch> surfaces{
        MotionSurfaceSwitch::SubagentIndicators, MotionSurfaceSwitch::ChatAutoScrollInertia,
        MotionSurfaceSwitch::ChatStreamingReveal, MotionSurfaceSwitch::TerminalStreaming,
        MotionSurfaceSwitch::VoicePulse,          MotionSurfaceSwitch::ArrivalHighlight};
    return surfaces;
}

QString MotionSurfaceSwitches::key(MotionSurfaceSwitch surface)
{
    switch (surface) {
    case MotionSurfaceSwitch::SubagentIndicators:
        return QStringLiteral("kavo_motion_subagent_indicators");
    case MotionSurfaceSwitch::ChatAutoScrollInertia:
        return QStringLiteral("kavo_motion_chat_auto_scroll_inertia");
    case MotionSurfaceSwitch::ChatStreamingReveal:
        return QStringLiteral("kavo_motion_chat_streaming_reveal");
    case MotionSurfaceSwitch::TerminalStreaming:
        return QStringLiteral("kavo_motion_terminal_streaming");
    case MotionSurfaceSwitch::VoicePulse:
        return QStringLiteral("kavo_motion_voice_pulse");
    case MotionSurfaceSwitch::ArrivalHighlight:
        return QStringLiteral("kavo_motion_arrival_highlight");
    }
    return {};
}

bool MotionSurfaceSwitches::isOn(MotionSurfaceSwitch surface, const UserDefaults& defaults)
{
    const QVariant value = defaults.value(key(surface));
    if (value.metaType() != QMetaType::fromType<bool>())
        return true;
    return value.toBool();
}

bool MotionSurfaceSwitches::isOn(MotionSurfaceSwitch surface)
{
    return isOn(surface, UserDefaults::standard());
}
