#include "settings/PluginDashboardView.h"

#include "app/PythonBackend.h"
#include "settings/PluginDashboardViewModel.h"

#include <QLabel>
#include <QVBoxLayout>

PluginDashboardView::PluginDashboardView(PluginDashboardViewModel* viewModel, PythonBackend* backend, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_backend(backend)
{
    setObjectName(QStringLiteral("PluginDashboardView"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Plugins"), this));
    column->addStretch(1);
}
