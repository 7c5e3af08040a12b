#include "app/MainWorkspaceMode.h"

QString MainWorkspaceModes::rawValue(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Chat:
        return QStringLiteral("chat");
    case MainWorkspaceMode::Vault:
        return QStringLiteral("vault");
    case MainWorkspaceMode::Voice:
        return QStringLiteral("voice");
    case MainWorkspaceMode::Results:
        return QStringLiteral("results");
    case MainWorkspaceMode::Knowledge:
        return QStringLiteral("knowledge");
    }
    return QStringLiteral("chat");
}

std::optional<MainWorkspaceMode> MainWorkspaceModes::fromRawValue(const QString& raw)
{
    for (MainWorkspaceMode mode : {MainWorkspaceMode::Chat, MainWorkspaceMode::Vault, MainWorkspaceMode::Voice,
                                   MainWorkspaceMode::Results, MainWorkspaceMode::Knowledge})
        if (raw == rawValue(mode))
            return mode;
    return std::nullopt;
}
