#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeOutlineItem.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class KnowledgeOutlineModel;
class KnowledgeUnifiedSearchField;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

// The sidebar's knowledge column: "Library" with the add menu, the search field, the status
// line, the search-setup banner, and the folder and document outline or the pinned search hits.
class KnowledgeLibraryNavigatorPane : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryNavigatorPane(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QToolButton* addMenuButton() const { return m_addMenu; }
    QLineEdit* searchField() const { return m_searchField; }
    KnowledgeUnifiedSearchField* unifiedField() const { return m_unifiedField; }
    QLabel* statusLine() const { return m_statusLine; }
    QTreeView* outlineView() const { return m_outline; }
    KnowledgeOutlineModel* outlineModel() const { return m_outlineModel; }
    QListWidget* searchPanel() const { return m_searchHits; }
    QWidget* attentionRow() const { return m_attentionRow; }
    QWidget* reindexRow() const { return m_reindexRow; }
    QPushButton* bulkRemoveButton() const { return m_bulkRemove; }
    // The selected documents as drag and removal references.
    QList<KnowledgeDocumentRef> selectedDocumentRefs() const;
    void setTheme(const KavoTheme& theme);

signals:
    void renameDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void removeDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void bulkRemoveRequested(const QList<KnowledgeDocumentRef>& refs);

protected:
    void showEvent(QShowEvent* event) override;

public:
    // "Reading order", "Title A–Z", "Title Z–A".
    static QString catalogSortModeTitle(KnowledgeCatalogSourceSortMode mode);
    // The context menus of a folder row and of a document row acting on `targets`.
    QMenu* folderContextMenu(const QString& slug);
    QMenu* documentContextMenu(const KnowledgeSourceRow& row, const QString& folderSlug,
                               const QList<KnowledgeDocumentRef>& targets);

private:
    void buildHeader(QVBoxLayout* column);
    void refreshStatus();
    void refreshSearch();
    void refreshListArea();
    void applyModelSelection();
    void outlineSelectionEdited();
    void showOutlineMenu(const QPoint& position);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KnowledgeOutlineModel* m_outlineModel;
    QLabel* m_title = nullptr;
    QPushButton* m_bulkRemove = nullptr;
    QToolButton* m_addMenu = nullptr;
    KnowledgeUnifiedSearchField* m_unifiedField;
    QLineEdit* m_searchField;
    QLabel* m_statusLine;
    QWidget* m_statusRow = nullptr;
    QWidget* m_attentionRow;
    QLabel* m_attentionIcon;
    QLabel* m_attentionText;
    QWidget* m_reindexRow;
    InlineSpinner* m_reindexSpinner;
    QLabel* m_reindexLabel;
    QStackedWidget* m_listArea;
    QTreeView* m_outline;
    QListWidget* m_searchHits;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_applyingSelection = false;
};
