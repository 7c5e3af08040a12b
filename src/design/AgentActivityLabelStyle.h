#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QDateTime>

// The look of the shimmering label that names what the agent is doing: a sheen band that sweeps
// across the label once per period.
namespace AgentActivityLabelStyle {
inline constexpr double sheenPeriod = 1.92;      // seconds per sweep
inline constexpr double sheenHalfWidth = 0.14;   // in unit coordinates across the label
inline constexpr double sheenPeakOpacity = 0.62; // at the centre of the band

QColor baseColor(KavoAppearance appearance);
QColor sheenColor(KavoAppearance appearance);
// Centre of the band at `moment`: runs linearly from -0.14 to 1.14 over each period, counted
// from 1 January 2001 00:00 UTC.
double sheenOffset(const QDateTime& moment);
double sheenOffsetForSeconds(double secondsSinceReferenceDate);
} // namespace AgentActivityLabelStyle
