#pragma once

#include "app/PaneAlert.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One package of the local engine's software stack.
struct MLXStackPackage
{
    QString package;
    QString installed;
    QString updateAvailable;
    bool operator==(const MLXStackPackage&) const = default;
};

// The local model server: its environment, whether it runs, its software stack, the reinstall's
// confirmation and the tool-call probe.
struct LLMsLocalServerState
{
    static std::optional<MLXStackPackage> parseStackPackage(const QJsonObject& entry);

    bool mlxEnabled = false;
    bool mlxVenvInstalled = false;
    bool mlxStatusKnown = false;
    bool mlxServerRunning = false;
    bool mlxPortConflict = false;
    QString mlxPortConflictProcess;
    QString mlxVersion;
    QList<MLXStackPackage> mlxStackPackages;
    bool mlxBusy = false;
    PaneAlert reinstallConfirm;
    const bool& showReinstallMLXConfirm = reinstallConfirm.shown;
    QString mlxStatusFetchError;
    bool mlxToolProbeBusy = false;
    QString mlxToolStatusText;
    bool mlxToolStatusWarning = false;
};
