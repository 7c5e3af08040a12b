#pragma once

// How a results deliverable came about.
struct ResultsDeliverableContext
{
    bool userInitiated = false;

    bool operator==(const ResultsDeliverableContext&) const = default;
};
