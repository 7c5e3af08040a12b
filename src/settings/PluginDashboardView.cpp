#include "settings/PluginDashboardView.h"

#include "app/PythonBackend.h"
#include "settings/PluginDashboardViewModel.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

PluginDashboardView::PluginDashboardView(PluginDashboardViewModel* viewModel, PythonBackend* backend, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_backend(backend)
{
    setObjectName(QStringLiteral("PluginDashboardView"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Plugins"), this);
    column->addWidget(title);
    column->addStretch(1);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}

PluginDashboardViewModel* PluginDashboardView::viewModel() const
{
    return m_viewModel;
}

PythonBackend* PluginDashboardView::backend() const
{
    return m_backend;
}
