#include "settings/PluginSheet.h"

#include "app/PreferencesViewModel.h"
#include "settings/PluginSheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

PluginSheet::PluginSheet(QString slug, QString displayName, PreferencesViewModel* viewModel, QWidget* parent)
    : QDialog(parent), m_slug(std::move(slug)), m_displayName(std::move(displayName)), m_viewModel(viewModel)
{
}

PaneAction::BackendSource PluginSheet::backend() const
{
    return [this] { return m_viewModel ? m_viewModel->backend() : nullptr; };
}

QVBoxLayout* PluginSheet::makeFrame(const QString& title, QLabel* subtitle, QPushButton* button)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(pluginSheetHeader(title, subtitle, button, this));
    column->addWidget(pluginSheetDivider(this));
    return column;
}

void PluginSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownBefore) {
        m_shownBefore = true;
        firstShown();
    }
}
