#include "memory/MemoryInspectorView.h"

#include "memory/MemoryInspectorViewModel.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

MemoryInspectorView::MemoryInspectorView(MemoryInspectorViewModel* viewModel, QString tabThreadID, QString chatThreadID,
                                         bool agentBusy, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_tabThreadID(std::move(tabThreadID))
    , m_chatThreadID(std::move(chatThreadID))
    , m_agentBusy(agentBusy)
{
    setObjectName(QStringLiteral("MemoryInspectorView"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Memory"), this);
    column->addWidget(title);
    column->addStretch(1);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}

MemoryInspectorViewModel* MemoryInspectorView::viewModel() const
{
    return m_viewModel;
}
