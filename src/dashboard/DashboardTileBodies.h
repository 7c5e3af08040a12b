#pragma once

#include "dashboard/DashboardTilePayload.h"

#include <QWidget>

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
};

class GenericTileBody : public QWidget
{
    Q_OBJECT
public:
    GenericTileBody(const DashboardTilePayload& payload, QWidget* parent = nullptr);
};
