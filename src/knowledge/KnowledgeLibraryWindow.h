#pragma once

#include <QPointer>
#include <QWidget>

class KnowledgeCorpusNavigatorColumn;
class KnowledgeLibraryInspector;
class KnowledgeLibraryView;
class KnowledgeLibraryViewModel;
class KnowledgeWorkspaceSession;
class QSplitter;

// The knowledge library on its own: the navigator column, the main area and the inspector, over the given
// model and session. While it is shown, the library counts as the workspace in front.
class KnowledgeLibraryWindow : public QWidget
{
    Q_OBJECT
public:
    KnowledgeLibraryWindow(KnowledgeLibraryViewModel* viewModel, KnowledgeWorkspaceSession* session,
                           QWidget* parent = nullptr);

    KnowledgeCorpusNavigatorColumn* navigatorColumn() const { return m_navigator; }
    KnowledgeLibraryView* mainArea() const { return m_main; }
    KnowledgeLibraryInspector* inspector() const { return m_inspector; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setForeground(bool foreground);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QPointer<KnowledgeWorkspaceSession> m_session;
    QSplitter* m_splitter;
    KnowledgeCorpusNavigatorColumn* m_navigator;
    KnowledgeLibraryView* m_main;
    KnowledgeLibraryInspector* m_inspector;
};

// Shows the one library window over `viewModel` (made on first use, raised afterwards).
KnowledgeLibraryWindow* showKnowledgeLibraryWindow(KnowledgeLibraryViewModel* viewModel,
                                                   KnowledgeWorkspaceSession* session);
