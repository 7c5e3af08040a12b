#pragma once

#include <QString>
#include <QUuid>

// The alert shown when a tool-adapter training job ends.
struct ToolAdapterTrainingAlert
{
    QUuid id;
    QString title;
    QString message;
    bool showRestartMLX = false;

    bool operator==(const ToolAdapterTrainingAlert&) const = default;
};
