#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

struct MLXAdapter
{
    QString name;
    QString created;
    bool operator==(const MLXAdapter&) const = default;
};

// The tool adapters: the list and the active one, the fine-tune status and the training sheet
// with its plan.
struct LLMsAdaptersState
{
    // False only while the plan finds a complete adapter that the sheet is not to overwrite.
    bool canStartToolAdapterTraining() const;

    QList<MLXAdapter> mlxAdapters;
    QString mlxActiveAdapter;
    QJsonObject toolAdapterPlan;
    bool fineTuneStatusRunning = false;
    bool showToolAdapterTrainSheet = false;
    bool toolAdapterApplyWhenFinished = true;
    bool toolAdapterOverwrite = false;
    QString toolAdapterStartError;
    bool toolAdapterPlanBusy = false;
};
