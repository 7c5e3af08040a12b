#include "chat/engine/WebUnlockUIState.h"

QString WebUnlockUIState::debugName() const
{
    switch (kind) {
    case Case::failed: return QStringLiteral("failed(%1)").arg(failureCount);
    case Case::timeout: return QStringLiteral("timeout(%1)").arg(failureCount);
    case Case::idle: return QStringLiteral("idle");
    case Case::waiting: return QStringLiteral("waiting");
    case Case::unlocked: return QStringLiteral("unlocked");
    case Case::expired: return QStringLiteral("expired");
    case Case::playwrightMissing: return QStringLiteral("playwrightMissing");
    case Case::busyElsewhere: return QStringLiteral("busyElsewhere");
    }
    return {};
}
