#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRect;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class VaultGraphNoteList;
class VaultGraphSheetModel;
class VaultInsightsPanel;
class VaultInsightsPanelModel;
class VaultRelatedInspectorModel;
class VaultSubgraphGraphView;
class VaultWorkspaceSession;

// The note graph sheet: the note's subgraph with its two edge switches, its linked notes and
// mentions (from the session), and, while expanded, the related-notes inspector and the insights
// panels. A click on a node or a row opens that note through the column.
class VaultGraphSheet : public QDialog
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString&)> openNote;
        // The title of a listed note; empty when the note is not listed.
        std::function<QString(const QString&)> noteTitle;
        std::function<void()> showSuggestions;
    };

    VaultGraphSheet(VaultGraphSheetModel* model, VaultRelatedInspectorModel* inspector, VaultInsightsPanelModel* insights,
                    VaultWorkspaceSession* session, Actions actions, QWidget* parent = nullptr);

    VaultSubgraphGraphView* canvas() const { return m_canvas; }
    QLabel* statusLabel() const { return m_status; }
    QCheckBox* wikilinksSwitch() const { return m_wikilinks; }
    QCheckBox* similaritySwitch() const { return m_similarity; }
    QToolButton* expandButton() const { return m_expand; }
    QPushButton* suggestionsButton() const { return m_suggestions; }
    VaultGraphNoteList* neighborList() const { return m_neighbors; }
    QWidget* mentionsList() const { return m_mentionsBox; }
    QList<QPushButton*> mentionOpenButtons() const;
    VaultGraphNoteList* relatedList() const { return m_related; }
    QLabel* topicPillsLabel() const { return m_topicPills; }
    VaultInsightsPanel* insightsPanel() const { return m_insights; }
    QWidget* sidePanel() const { return m_side; }

private:
    QWidget* buildHeader();
    QWidget* buildSidePanel(VaultInsightsPanelModel* insights);
    void refreshGraph();
    void refreshNeighbors();
    void refreshMentions();
    void refreshInspector();
    void refreshSize();
    void keepOnScreen(const QRect& room);
    QString titleOf(const QString& noteID, const QString& fallback) const;
    void openNote(const QString& noteID);

    QPointer<VaultGraphSheetModel> m_model;
    QPointer<VaultRelatedInspectorModel> m_inspector;
    QPointer<VaultWorkspaceSession> m_session;
    Actions m_actions;
    QLabel* m_noteTitle = nullptr;
    QCheckBox* m_wikilinks = nullptr;
    QCheckBox* m_similarity = nullptr;
    QToolButton* m_expand = nullptr;
    QPushButton* m_suggestions = nullptr;
    QLabel* m_status = nullptr;
    QStackedWidget* m_canvasStack = nullptr;
    VaultSubgraphGraphView* m_canvas = nullptr;
    QLabel* m_canvasEmpty = nullptr;
    QTabWidget* m_tabs = nullptr;
    VaultGraphNoteList* m_neighbors = nullptr;
    QWidget* m_mentionsBox = nullptr;
    QVBoxLayout* m_mentionsLayout = nullptr;
    QWidget* m_side = nullptr;
    QLabel* m_relatedStatus = nullptr;
    VaultGraphNoteList* m_related = nullptr;
    QLabel* m_topicPills = nullptr;
    VaultInsightsPanel* m_insights = nullptr;
};
