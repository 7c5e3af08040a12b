#pragma once

#include "dashboard/DashboardTilePayload.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// The bodies of the dashboard tiles, one per payload kind; each is built from the payload alone.
// makeDashboardTileBody picks the body by the payload's kind (exact comparison).
QWidget* makeDashboardTileBody(const DashboardTilePayload& payload, QWidget* parent);

class WeatherTileBody : public QWidget
{
    Q_OBJECT
public:
    WeatherTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};

class CalendarTileBody : public QWidget
{
    Q_OBJECT
public:
    CalendarTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};

class RemindersTileBody : public QWidget
{
    Q_OBJECT
public:
    RemindersTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};

class MarketsTileBody : public QWidget
{
    Q_OBJECT
public:
    MarketsTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};

class NewsTileBody : public QWidget
{
    Q_OBJECT
public:
    NewsTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
    // Only http and https headlines become links.
    static bool isLinkableHeadline(const std::optional<QString>& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class MemoryTileBody : public QWidget
{
    Q_OBJECT
public:
    MemoryTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};

class SystemVitalsTileBody : public QWidget
{
    Q_OBJECT
public:
    SystemVitalsTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
    // "12.3%", or "—" without a figure.
    static QString processPercentText(std::optional<double> percent);
};

// The metric cells of the vitals body: processor and graphics, a label-and-figure cell (memory),
// disk and network, each with its sparkline.
class ComputeMetricCell : public QWidget
{
    Q_OBJECT
public:
    ComputeMetricCell(const DashboardSystemVitals& vitals, const QColor& cpuTint, const QColor& gpuTint, QWidget* parent = nullptr);
};

class VitalsMetricCell : public QWidget
{
    Q_OBJECT
public:
    VitalsMetricCell(const QString& label, const QString& valueText, const std::optional<QString>& detail, const QColor& tint,
                     const std::optional<QList<double>>& history, QWidget* parent = nullptr);
};

class DiskMetricCell : public QWidget
{
    Q_OBJECT
public:
    explicit DiskMetricCell(const DashboardSystemVitals& vitals, QWidget* parent = nullptr);
};

class NetworkMetricCell : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkMetricCell(const DashboardSystemVitals& vitals, QWidget* parent = nullptr);
};

class GenericTileBody : public QWidget
{
    Q_OBJECT
public:
    GenericTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};
