#include "dashboard/DashboardVitalsSeverity.h"

#include "design/ColorAlpha.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

const QString kVitalsMissingFigure = QStringLiteral("\u2014");

struct VitalsThresholds
{
    double critical; // strictly above
    double warning;  // at or above
};

VitalsThresholds vitalsThresholdsFor(VitalsFigure figure)
{
    switch (figure) {
    case VitalsFigure::Cpu: return {90, 70};
    case VitalsFigure::Gpu: return {97, 85};
    case VitalsFigure::Memory: return {90, 75};
    case VitalsFigure::Disk: return {95, 80};
    }
    return {90, 70};
}

qint64 roundedHalfAwayFromZero(double value)
{
    return static_cast<qint64>(std::llround(value));
}

} // namespace

VitalsSeverity vitalsSeverity(std::optional<double> percent, VitalsFigure figure)
{
    if (!percent)
        return VitalsSeverity::Normal;
    const VitalsThresholds limits = vitalsThresholdsFor(figure);
    if (*percent > limits.critical)
        return VitalsSeverity::Critical;
    if (*percent >= limits.warning)
        return VitalsSeverity::Warning;
    return VitalsSeverity::Normal;
}

VitalsSeverity dashboardVitalsAlertLevel(const DashboardSystemVitals& vitals)
{
    return std::max({vitalsSeverity(vitals.cpuPercent, VitalsFigure::Cpu),
                     vitalsSeverity(vitals.memoryPercent, VitalsFigure::Memory),
                     vitalsSeverity(vitals.diskPercent, VitalsFigure::Disk)});
}

QColor vitalsSeverityColor(VitalsSeverity level, const KavoTheme& theme)
{
    switch (level) {
    case VitalsSeverity::Normal: return theme.status.ok;
    case VitalsSeverity::Informational: return theme.status.info;
    case VitalsSeverity::Warning: return theme.status.warn;
    case VitalsSeverity::Critical: return theme.status.block;
    }
    return theme.status.ok;
}

QColor vitalsSeverityTint(VitalsSeverity level, const KavoTheme& theme)
{
    switch (level) {
    case VitalsSeverity::Normal: return withAlpha(theme.status.ok, 0.55);
    case VitalsSeverity::Informational: return withAlpha(theme.status.info, 0.55);
    case VitalsSeverity::Warning: return withAlpha(theme.status.warn, 0.6);
    case VitalsSeverity::Critical: return withAlpha(theme.status.block, 0.65);
    }
    return withAlpha(theme.status.ok, 0.55);
}

QString vitalsPercentText(std::optional<double> percent)
{
    if (!percent || !std::isfinite(*percent))
        return kVitalsMissingFigure;
    return QString::number(roundedHalfAwayFromZero(*percent)) + QLatin1Char('%');
}

QString vitalsRateText(std::optional<double> kilobytesPerSecond)
{
    if (!kilobytesPerSecond || !std::isfinite(*kilobytesPerSecond))
        return kVitalsMissingFigure;
    if (*kilobytesPerSecond >= 1024)
        return vitalsFormat("%.1f MB/s", *kilobytesPerSecond / 1024.0);
    return QString::number(roundedHalfAwayFromZero(*kilobytesPerSecond)) + QStringLiteral(" kB/s");
}

QString vitalsFormat(const char* format, double a, double b)
{
    // The C library writes numbers in the numeric locale the environment set at start (a comma
    // in German); Qt's own figures beside them never do.
    static const locale_t cNumbers = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const locale_t before = cNumbers ? uselocale(cNumbers) : locale_t(0);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    if (cNumbers)
        uselocale(before);
    return QString::fromUtf8(buffer);
}
