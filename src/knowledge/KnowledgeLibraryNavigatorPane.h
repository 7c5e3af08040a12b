#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeOutlineItem.h"
#include "knowledge/KnowledgeSourceRow.h"
#include "knowledge/KnowledgeUnifiedSearchHitRow.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <utility>

class InlineSpinner;
class KnowledgeLibraryStateView;
class KnowledgeLibraryViewModel;
class KnowledgeOutlineModel;
class KnowledgeOutlineRowDelegate;
class KnowledgeSearchHitRowDelegate;
class KnowledgeUnifiedSearchField;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class AccessibleAnnouncement;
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
    // What a search that found nothing says, above the empty hit list.
    QLabel* searchEmptyStatus() const { return m_searchEmpty; }
    // The list area's page: the outline, the pinned search hits, the loading row, or the empty
    // or failed library.
    QWidget* shownListPage() const;
    QWidget* loadingRow() const { return m_loadingRow; }
    QLabel* loadingLabel() const { return m_loadingLabel; }
    KnowledgeLibraryStateView* emptyLibraryState() const { return m_emptyState; }
    KnowledgeLibraryStateView* failedLibraryState() const { return m_failureState; }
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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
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
    void refreshSearchEmptyStatus();
    void openSearchHitItem(QListWidgetItem* item);
    void refreshListArea();
    void buildOutlineStates();
    void followBusyFolders();
    void applyModelSelection();
    void outlineSelectionEdited();
    void showOutlineMenu(const QPoint& position);
    void deferKeysToWindowMenus();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KnowledgeOutlineModel* m_outlineModel;
    QLabel* m_title = nullptr;
    QPushButton* m_bulkRemove = nullptr;
    QToolButton* m_addMenu = nullptr;
    // The add menu's items with a key, and that key.
    QList<std::pair<QAction*, QKeySequence>> m_keyedActions;
    KnowledgeUnifiedSearchField* m_unifiedField;
    QLineEdit* m_searchField;
    QLabel* m_statusLine;
    QWidget* m_statusRow = nullptr;
    // The status line is a live region: each new line is heard as it is shown.
    AccessibleAnnouncement* m_statusHeard = nullptr;
    QString m_statusShown;
    QWidget* m_attentionRow;
    QLabel* m_attentionIcon;
    QLabel* m_attentionText;
    QWidget* m_reindexRow;
    InlineSpinner* m_reindexSpinner;
    QLabel* m_reindexLabel;
    QStackedWidget* m_listArea;
    QTreeView* m_outline;
    KnowledgeOutlineRowDelegate* m_rowDelegate;
    QListWidget* m_searchHits;
    QLabel* m_searchEmpty = nullptr;
    KnowledgeSearchHitRowDelegate* m_hitDelegate;
    // The hits the rows show, in row order.
    QList<KnowledgeUnifiedSearchHitRow> m_shownHits;
    bool m_hitsShowFolder = false;
    QWidget* m_loadingRow = nullptr;
    InlineSpinner* m_loadingSpinner = nullptr;
    QLabel* m_loadingLabel = nullptr;
    KnowledgeLibraryStateView* m_emptyState = nullptr;
    KnowledgeLibraryStateView* m_failureState = nullptr;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_applyingSelection = false;
};
