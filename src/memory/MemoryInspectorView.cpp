#include "memory/MemoryInspectorView.h"

#include "memory/MemoryInspectorViewModel.h"

#include <QLabel>
#include <QVBoxLayout>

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
    column->addWidget(new QLabel(tr("Memory"), this));
    column->addStretch(1);
}
