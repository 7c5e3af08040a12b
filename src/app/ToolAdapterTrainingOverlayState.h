#pragma once

#include <QJsonObject>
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

    // Built from a "fine-tune/status" reply; the name falls back to `shownAdapterName`.
    static ToolAdapterTrainingOverlayState fromStatus(const QJsonObject& status, const QString& shownAdapterName);

    static QString title();
    QString statusLine() const;
    std::optional<QString> etaText() const;
    QString accessibilityStatus() const;
    std::optional<double> fractionComplete() const;
};
