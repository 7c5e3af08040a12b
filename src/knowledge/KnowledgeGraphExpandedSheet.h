#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class KnowledgeGraphCanvasColumn;
class KnowledgeGraphPassageColumn;
class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;
class QSplitter;

// The full-size graph explorer of one library: the review sidebar, the drawn subgraph and the
// focused node's excerpt side by side. It only arranges, titles and closes; the model holds
// everything it shows.
class KnowledgeGraphExpandedSheet : public QDialog
{
    Q_OBJECT
public:
    explicit KnowledgeGraphExpandedSheet(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    static QSize minimumFrame() { return {1100, 640}; }
    static QSize idealFrame() { return {1280, 800}; }
    static QSize maximumFrame() { return {2400, 1600}; }

    // Builds the left column; by default the graph explorer sidebar of the review workflow.
    using SidebarFactory = std::function<QWidget*(KnowledgeLibraryViewModel*, QWidget*)>;
    static SidebarFactory& sidebarFactory();

    // "Knowledge graph", else the label of the graph's (or the selected) library.
    static QString titleFor(const KnowledgeLibraryViewModel& model);

    QWidget* sidebar() const { return m_sidebar; }
    KnowledgeGraphCanvasColumn* canvasColumn() const { return m_canvas; }
    KnowledgeGraphPassageColumn* passageColumn() const { return m_passage; }
    QSplitter* splitter() const { return m_splitter; }
    QPushButton* doneButton() const { return m_done; }
    QString titleText() const;

private:
    void refreshTitle();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QLabel* m_title = nullptr;
    QPushButton* m_done = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    KnowledgeGraphCanvasColumn* m_canvas = nullptr;
    KnowledgeGraphPassageColumn* m_passage = nullptr;
};
