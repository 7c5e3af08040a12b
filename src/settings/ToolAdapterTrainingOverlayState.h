#pragma once

#include <QString>

#include <optional>

// Progress of a running tool-adapter training job.
struct ToolAdapterTrainingOverlayState
{
    QString phase;
    int iteration = 0;
    int totalIters = 0;
    double progress = 0.0;
    std::optional<double> loss;
    std::optional<int> etaSeconds;
    QString adapterName;
    QString message;

    bool operator==(const ToolAdapterTrainingOverlayState&) const = default;
};
