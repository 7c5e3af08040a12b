#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QPointer>
#include <QWidget>

class InlineSpinner;
class KnowledgeDocumentOutlineMenu;
class KnowledgeLibraryViewModel;
class KnowledgeOriginalZoomControls;
class KnowledgeProposedOriginalBanner;
class KnowledgeReaderBreadcrumb;
class KnowledgeReaderTypographyControls;
class KnowledgePDFReaderView;
class KnowledgeReaderPane;
class QTabBar;
class QLabel;
class QPushButton;
class QToolButton;

// The selected folder's workspace: its header with the folder and document actions, the tab
// picker with find and edit, and the reader pane.
class KnowledgeLibraryFolderWorkspace : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryFolderWorkspace(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // The breadcrumb's leading text ("Library" or the folder) and the document title it shows.
    QString titleText() const;
    QString subtitleText() const;
    KnowledgeReaderBreadcrumb* breadcrumb() const { return m_breadcrumb; }
    // Modern layout only: shows or hides the library column.
    QToolButton* libraryToggle() const { return m_libraryToggle; }
    QString readerTextShown() const;
    QToolButton* actionsButton() const { return m_actions; }
    QTabBar* tabBar() const { return m_tabs; }
    KnowledgePDFReaderView* originalPane() const;
    KnowledgeReaderPane* readerPane() const { return m_pane; }
    QToolButton* findButton() const { return m_find; }
    QPushButton* editButton() const { return m_edit; }
    KnowledgeOriginalZoomControls* zoomControls() const { return m_zoom; }
    KnowledgeDocumentOutlineMenu* outlineMenu() const { return m_outline; }
    KnowledgeReaderTypographyControls* typographyControls() const { return m_typography; }
    QWidget* cleanupIndicator() const { return m_cleanup; }
    KnowledgeProposedOriginalBanner* proposedOriginalBanner() const { return m_proposedBanner; }
    // The tabs the picker offers: Original, Reading and Summary for a document with an
    // original, else Reading, Text and Summary.
    static QList<KnowledgeReaderTab> offeredTabs(bool hasOriginal);
    void setTheme(const KavoTheme& theme);
    // "Original", "Reading", "Text", "Summary".
    static QString readerTabTitle(KnowledgeReaderTab tab);

    QSize minimumSizeHint() const override;

    static inline const QString kNavigatorCollapsedKey = QStringLiteral("kavo_knowledge_navigator_collapsed_v1");

signals:
    void renameDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void removeDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void reimportFolderRequested();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void refreshLibraryToggle();
    void keepClearOfInspector();
    void showCleanupIndicator(bool shown);
    void chooseTab(int index);
    void rebuildTabs(bool hasOriginal);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QToolButton* m_libraryToggle;
    KnowledgeReaderBreadcrumb* m_breadcrumb;
    QToolButton* m_actions;
    QTabBar* m_tabs;
    QToolButton* m_find;
    QPushButton* m_edit;
    KnowledgeOriginalZoomControls* m_zoom;
    KnowledgeDocumentOutlineMenu* m_outline;
    KnowledgeReaderTypographyControls* m_typography;
    QWidget* m_cleanup;
    InlineSpinner* m_cleanupSpinner;
    QLabel* m_cleanupText;
    KnowledgeProposedOriginalBanner* m_proposedBanner;
    KnowledgeReaderPane* m_pane;
    std::optional<bool> m_tabsForOriginal;
    // The part of the right edge left free for a pane floating over it.
    int m_paneClearance = 0;
};
