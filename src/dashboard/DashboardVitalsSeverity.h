#pragma once

#include "dashboard/DashboardTilePayload.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QString>

#include <optional>

// One judgement of the machine's vitals wherever the dashboard shows them.
enum class VitalsSeverity { Normal = 0, Informational = 1, Warning = 2, Critical = 3 };
enum class VitalsFigure { Cpu, Gpu, Memory, Disk };

VitalsSeverity vitalsSeverity(std::optional<double> percent, VitalsFigure figure);
// The worst level of processor, memory and disk (the graphics figure takes no part).
VitalsSeverity dashboardVitalsAlertLevel(const DashboardSystemVitals& vitals);
// The theme's status colour of a level, always translucent.
QColor vitalsSeverityTint(VitalsSeverity level, const KavoTheme& theme);
// The same colour at full opacity (tile accents).
QColor vitalsSeverityColor(VitalsSeverity level, const KavoTheme& theme);
// "43%", or "—" without a figure.
QString vitalsPercentText(std::optional<double> percent);
// "512 kB/s" or "2.5 MB/s", or "—" without a figure.
QString vitalsRateText(std::optional<double> kilobytesPerSecond);
// A vitals figure written with its C format ("%.2f GB available"): a full stop before the
// decimals whatever numeric locale the process was started with, as every figure of the
// dashboard is written.
QString vitalsFormat(const char* format, double a, double b = 0);
