#pragma once

#include <QObject>

// The plug-in dashboard's state. Nothing yet: the dashboard is a placeholder.
class PluginDashboardViewModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
