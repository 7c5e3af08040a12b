#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class MemoryAtlasViewModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The memory atlas's right column: the search with its hits, the status lines, the selected
// file as a read-only viewer or an autosaving editor, the browse hint and the insight conflicts
// the user can dismiss. It keeps no state of its own; everything lives in the atlas's model.
class MemoryAtlasDetailPane : public QWidget
{
    Q_OBJECT
public:
    explicit MemoryAtlasDetailPane(MemoryAtlasViewModel* model, QWidget* parent = nullptr);

    // Whether the selected item is shown in the read-only viewer (archive, summary, insights).
    static bool showsViewer(const QString& selectedTag);

private:
    void refresh();
    void refreshHits();
    void refreshContent();
    void refreshConflicts();

    QPointer<MemoryAtlasViewModel> m_model;
    QLabel* m_turnLine = nullptr;
    QLineEdit* m_searchField = nullptr;
    QScrollArea* m_hitScroll = nullptr;
    QVBoxLayout* m_hitColumn = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_readOnlyLine = nullptr;
    QLabel* m_truncationLine = nullptr;
    QVBoxLayout* m_contentHolder = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QString m_contentTag;
    bool m_contentIsViewer = false;
    QWidget* m_conflictsBlock = nullptr;
    QVBoxLayout* m_conflictColumn = nullptr;
    QString m_shownHitIDs;
    QString m_shownConflictIDs;
};
