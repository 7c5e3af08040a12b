#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeExplorerHandlers.h"
#include "knowledge/KnowledgeGapRow.h"

#include <QPointer>
#include <QScrollArea>

class KnowledgeExplorerSection;
class KnowledgeLibraryViewModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The explorer's sidebar: the library scope and theme search, then themes, semantic themes,
// entities, claims, contradictions, shared topics, connection notes, unanswered searches and
// topics to strengthen, each shown as the model's state allows. It keeps no state of its own.
class KnowledgeConnectionsSidebar : public QScrollArea
{
    Q_OBJECT
public:
    KnowledgeConnectionsSidebar(KnowledgeLibraryViewModel* viewModel, KnowledgeExplorerHandlers handlers,
                                QWidget* parent = nullptr);

    // Rebuilds every section from the model now (changes are otherwise gathered and applied
    // once per turn of the event loop).
    void refreshNow();
    void setTheme(const KavoTheme& theme);

    KnowledgeExplorerSection* themesSection() const { return m_themes; }
    KnowledgeExplorerSection* semanticSection() const { return m_semantic; }
    KnowledgeExplorerSection* entitiesSection() const { return m_entities; }
    KnowledgeExplorerSection* claimsSection() const { return m_claims; }
    KnowledgeExplorerSection* contradictionsSection() const { return m_contradictions; }
    KnowledgeExplorerSection* sharedTopicsSection() const { return m_sharedTopics; }
    KnowledgeExplorerSection* notesSection() const { return m_notes; }
    KnowledgeExplorerSection* gapsSection() const { return m_gaps; }
    KnowledgeExplorerSection* topicsSection() const { return m_topics; }
    QWidget* scopeBox() const { return m_scopeBox; }
    QPushButton* allLibrariesButton() const { return m_allLibraries; }
    QPushButton* thisLibraryButton() const { return m_thisLibrary; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* goButton() const { return m_go; }

    // The actions of rows, as clicks run them.
    void activateEntity(qsizetype index);
    void openEntityGraph(qsizetype index);
    void activateClaim(qsizetype index);
    void activateContradiction(qsizetype index);
    void activateConnectionNote(qsizetype index);
    // The ask routine of unanswered searches and topics to strengthen.
    void askKavo(const QString& prompt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void refreshGaps();
    void refreshTopics();
    QWidget* gapRow(const KnowledgeGapRow& gap);
    QWidget* topicRow(const KnowledgeTopicConfidenceRow& row);
    void chooseScope(bool all);
    bool clearButtonShown() const;

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KnowledgeExplorerHandlers m_handlers;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_refreshPending = false;

    QWidget* m_scopeBox = nullptr;
    QLabel* m_scopeLabel = nullptr;
    QPushButton* m_allLibraries = nullptr;
    QPushButton* m_thisLibrary = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_go = nullptr;
    KnowledgeExplorerSection* m_themes = nullptr;
    KnowledgeExplorerSection* m_semantic = nullptr;
    KnowledgeExplorerSection* m_entities = nullptr;
    KnowledgeExplorerSection* m_claims = nullptr;
    KnowledgeExplorerSection* m_contradictions = nullptr;
    KnowledgeExplorerSection* m_sharedTopics = nullptr;
    KnowledgeExplorerSection* m_notes = nullptr;
    KnowledgeExplorerSection* m_gaps = nullptr;
    KnowledgeExplorerSection* m_topics = nullptr;
    QList<KnowledgeGapRow> m_shownGaps;
    QList<KnowledgeTopicConfidenceRow> m_shownTopics;
};
