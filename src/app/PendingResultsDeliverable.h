#pragma once

#include "results/DisplayWindowItem.h"
#include "results/ResultsDeliverableContext.h"

#include <QString>

// A results deliverable that arrived while no window could show it.
struct PendingResultsDeliverable
{
    DisplayWindowItem item;
    QString threadID;
    ResultsDeliverableContext context;

    bool operator==(const PendingResultsDeliverable&) const = default;
};
