#pragma once

#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"

#include <QString>

// A results deliverable that arrived while no window could show it.
struct PendingResultsDeliverable
{
    DisplayWindowItem item;
    QString threadID;
    ResultsDeliverableContext context;

    bool operator==(const PendingResultsDeliverable&) const = default;
};
