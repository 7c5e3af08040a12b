#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class KnowledgeExplorerRowList;
class KnowledgeLibraryStateView;
class KnowledgeLibraryViewModel;
class QLabel;
class QScrollArea;
class QStackedWidget;

// The explorer's middle column: the documents of the selected theme with how each belongs to
// it, or the state that stands in for them (no theme, loading, none found).
class KnowledgeThemeDocumentsColumn : public QWidget
{
    Q_OBJECT
public:
    enum class State { noTheme, loading, empty, list };

    explicit KnowledgeThemeDocumentsColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    State state() const { return m_state; }
    KnowledgeExplorerRowList* rows() const { return m_rows; }
    QString headerTitle() const;
    QString countLine() const;
    void refresh();
    void setTheme(const KavoTheme& theme);

private:
    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    State m_state = State::noTheme;
    QStackedWidget* m_stack = nullptr;
    KnowledgeLibraryStateView* m_noTheme = nullptr;
    KnowledgeLibraryStateView* m_loading = nullptr;
    KnowledgeLibraryStateView* m_empty = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_count = nullptr;
    KnowledgeExplorerRowList* m_rows = nullptr;
    QLabel* m_footer = nullptr;
};
