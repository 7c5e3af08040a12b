#pragma once

#include <QString>

// How carrying out a capability offer ended.
struct CapabilityEnableOutcome
{
    enum class Kind {
        enabled,
        alreadyEnabled,
        authenticationFailed,
        playwrightMissing,
        webAutomationDisabled,
        companionSettingsOnly,
        backendUnavailable,
        failed,
    };

    Kind kind = Kind::failed;
    QString message; // only for `failed`

    static CapabilityEnableOutcome of(Kind kind) { return {kind, {}}; }
    static CapabilityEnableOutcome failure(const QString& message) { return {Kind::failed, message}; }

    bool operator==(const CapabilityEnableOutcome&) const = default;
};
