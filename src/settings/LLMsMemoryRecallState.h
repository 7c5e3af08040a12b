#pragma once

#include "app/PaneAlert.h"

#include <QString>

// The Models pane's reliability critics and memory recall settings, with the Balanced recall
// preset's confirmation.
struct LLMsMemoryRecallState
{
    bool memoryRecallAdvancedExpanded = false;
    PaneAlert balancedRecallConfirm;
    const bool& showBalancedRecallConfirm = balancedRecallConfirm.shown;
    bool handoffCriticSubagentEnabled = false;
    bool completionCriticEnabled = false;
    bool utilityModelEnabled = true;
    QString memoryRetrievalProfile = QStringLiteral("conservative");
    bool memoryConsolidationGated = false;
    QString memorySimpleStrictness = QStringLiteral("warn_promotion");
    bool memorySemanticSearchEnabled = true;
    bool dreamingEnabled = false;
    double dreamingPromoteThreshold = 0.6;
};
