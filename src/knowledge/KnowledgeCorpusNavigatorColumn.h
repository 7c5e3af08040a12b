#pragma once

#include <QWidget>

class KnowledgeLibraryView;
class KnowledgeLibraryViewModel;
class KnowledgeWorkspaceSession;

// The sidebar's knowledge column: the library view in its navigator layout.
class KnowledgeCorpusNavigatorColumn : public QWidget
{
    Q_OBJECT
public:
    KnowledgeCorpusNavigatorColumn(KnowledgeLibraryViewModel* viewModel, KnowledgeWorkspaceSession* session,
                                   QWidget* parent = nullptr);

    KnowledgeLibraryView* libraryView() const { return m_view; }

private:
    KnowledgeLibraryView* m_view;
};
