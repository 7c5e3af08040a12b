#pragma once

#include <QPointer>
#include <QWidget>

class PluginDashboardViewModel;
class PythonBackend;

// The plug-in dashboard pane. For now a titled placeholder that keeps its inputs.
class PluginDashboardView : public QWidget
{
    Q_OBJECT
public:
    PluginDashboardView(PluginDashboardViewModel* viewModel, PythonBackend* backend, QWidget* parent = nullptr);

    PluginDashboardViewModel* viewModel() const;
    PythonBackend* backend() const;

private:
    QPointer<PluginDashboardViewModel> m_viewModel;
    QPointer<PythonBackend> m_backend;
};
