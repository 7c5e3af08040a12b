#include "knowledge/KnowledgeCorpusNavigatorColumn.h"

#include "knowledge/KnowledgeLibraryView.h"

#include <QVBoxLayout>

KnowledgeCorpusNavigatorColumn::KnowledgeCorpusNavigatorColumn(KnowledgeLibraryViewModel* viewModel,
                                                               KnowledgeWorkspaceSession* session, QWidget* parent)
    : QWidget(parent)
    , m_view(new KnowledgeLibraryView(viewModel, KnowledgeLibraryLayout::navigatorColumn, session, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
