#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class KnowledgeLibraryStateView;
class KnowledgeLibraryViewModel;
class QLabel;
class QStackedWidget;
class QTextBrowser;
class VaultSubgraphGraphView;

// The graph sheet's middle column: the subgraph around the focus node on the shared canvas, or
// its loading or empty state, under the graph's status line. A node click refocuses the graph.
class KnowledgeGraphCanvasColumn : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, canvas, empty };

    explicit KnowledgeGraphCanvasColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QLabel* statusLine() const { return m_status; }
    VaultSubgraphGraphView* canvas() const { return m_canvas; }
    KnowledgeLibraryStateView* emptyState() const { return m_empty; }
    void selectNode(const QString& nodeID);
    void refresh();
    void setTheme(const KavoTheme& theme);

private:
    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    State m_state = State::empty;
    QLabel* m_status = nullptr;
    QStackedWidget* m_stack = nullptr;
    KnowledgeLibraryStateView* m_loading = nullptr;
    VaultSubgraphGraphView* m_canvas = nullptr;
    KnowledgeLibraryStateView* m_empty = nullptr;
};

// The graph sheet's right column: the indexed excerpt of the focused node, or why there is none.
class KnowledgeGraphPassageColumn : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, error, excerpt, unavailable, selectNode };

    explicit KnowledgeGraphPassageColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QLabel* heading() const { return m_heading; }
    QTextBrowser* text() const { return m_text; }
    KnowledgeLibraryStateView* errorState() const { return m_error; }
    void refresh();
    void setTheme(const KavoTheme& theme);

private:
    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    State m_state = State::selectNode;
    QColor m_secondary;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingText = nullptr;
    KnowledgeLibraryStateView* m_error = nullptr;
    QWidget* m_excerpt = nullptr;
    QLabel* m_heading = nullptr;
    QTextBrowser* m_text = nullptr;
    QLabel* m_footer = nullptr;
    KnowledgeLibraryStateView* m_unavailable = nullptr;
    KnowledgeLibraryStateView* m_selectNode = nullptr;
};
