#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeExplorerHandlers.h"
#include "platform/OwnedTask.h"

#include <QDialog>
#include <QPointer>

class KnowledgeConnectionsSidebar;
class KnowledgeLibraryViewModel;
class KnowledgeThemeDocumentsColumn;
class KnowledgeThemeExcerptPane;
class QPushButton;
class QScrollArea;
class QSplitter;

// "Explore connections": what the backend worked out about one library or all of them, in
// three columns (the sidebar's lists, the selected theme's documents, the selected document's
// excerpt). It loads the connections and gaps each time it shows; everything else is the model's.
class KnowledgeConnectionsExplorerSheet : public QDialog
{
    Q_OBJECT
public:
    KnowledgeConnectionsExplorerSheet(KnowledgeLibraryViewModel* viewModel, KnowledgeExplorerHandlers handlers,
                                      QWidget* parent = nullptr);

    static QSize minimumFrame() { return {980, 560}; }
    static QSize idealFrame() { return {1200, 720}; }
    static QSize maximumFrame() { return {2200, 1400}; }

    KnowledgeConnectionsSidebar* sidebar() const { return m_sidebar; }
    KnowledgeThemeDocumentsColumn* documentsColumn() const { return m_documents; }
    KnowledgeThemeExcerptPane* excerptPane() const { return m_excerpt; }
    QSplitter* splitter() const { return m_splitter; }
    QPushButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followScope();
    void setTheme(const KavoTheme& theme);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KnowledgeConnectionsSidebar* m_sidebar = nullptr;
    KnowledgeThemeDocumentsColumn* m_documents = nullptr;
    KnowledgeThemeExcerptPane* m_excerpt = nullptr;
    QScrollArea* m_excerptScroll = nullptr;
    QSplitter* m_splitter = nullptr;
    QPushButton* m_done = nullptr;
    bool m_scopeAllSeen = true;
    bool m_hasAppeared = false;
    OwnedTask m_appearTask;
};
