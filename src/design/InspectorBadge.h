#pragma once

#include "app/TrustSeverity.h"

#include <optional>

// The number of new activity events and the worst severity among them, shown on the inspector.
struct InspectorBadge
{
    int count = 0;
    std::optional<TrustSeverity> severity;

    bool operator==(const InspectorBadge&) const = default;
};
