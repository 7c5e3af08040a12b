#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeReadingTextView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class InlineSpinner;
class KnowledgeLibraryStateView;
class KnowledgeLibraryTextAlert;
class KnowledgeLibraryViewModel;
class KnowledgeMaintenanceBanners;
class KnowledgeOutsideFolderConsentCard;
class KnowledgePDFReaderView;
class KnowledgePageChrome;
class KnowledgeReaderEditBar;
class KnowledgeReaderEditorPanel;
class KnowledgeReaderFindBar;
class KnowledgeReaderLoadMoreRow;
class KnowledgeReadingProgressBanner;
class QLabel;
class QHBoxLayout;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;

// The reader column of the selected folder: the edit bar, the folder banners, then the empty
// folder, "Overview not ready" or the reader (connections strip, find bar, paging line, the
// tab's content and the load-more row). Everything it shows is the model's state; every action
// is a model call. It also asks "Save changes?" when a tab switch or another document would
// drop unsaved edits.
class KnowledgeReaderPane : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReaderPane(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // A slot above the reader for the folder banners.
    QVBoxLayout* bannerSlot() const { return m_banners; }

    KnowledgeReaderPaneRules::PaneContent paneContent() const { return m_paneContent; }
    KnowledgeReaderPaneRules::TabContent tabContent() const { return m_tabContent; }
    KnowledgeLibraryStateView* emptyFolderState() const { return m_emptyFolder; }
    KnowledgeLibraryStateView* overviewNotReadyState() const { return m_overviewNotReady; }
    KnowledgeReaderEditBar* editBar() const { return m_editBar; }
    KnowledgeReaderEditorPanel* editorPanel() const { return m_editor; }
    KnowledgeReaderFindBar* findBar() const { return m_findBar; }
    KnowledgeReaderLoadMoreRow* loadMoreRow() const { return m_loadMore; }
    KnowledgeReadingProgressBanner* progressBanner() const { return m_progressBanner; }
    KnowledgeMaintenanceBanners* maintenanceBanners() const { return m_maintenanceBanners; }
    KnowledgeOutsideFolderConsentCard* consentCard() const { return m_consentCard; }
    KnowledgePDFReaderView* originalPane() const { return m_original; }
    KnowledgePageChrome* pageChrome() const { return m_pageChrome; }
    KnowledgeReaderTextView* readingText() const { return m_text; }
    KnowledgeReadingTextViewCoordinator* readingTextCoordinator() const { return m_textCoordinator; }
    QTextEdit* overviewText() const { return m_overview; }
    QScrollArea* connectionsStrip() const { return m_connections; }
    QProgressBar* pagingLine() const { return m_pagingLine; }
    QString placeholderText() const;
    QString loadingText() const;
    KnowledgeLibraryTextAlert* saveChangesAlert() const;
    // The matches marked in the reading text; the view draws those in and near sight.
    int highlightedMatchCount() const;
    void setTheme(const KavoTheme& theme);

    // Opens the find bar on the reading and text tabs and puts the focus in its field.
    void openFind();

private:
    void refresh();
    void refreshFind();
    void refreshConnections();
    void refreshReadingText();
    // Names the reading and overview texts for a screen reader.
    void nameReadingTexts();
    void presentSaveChangesIfNeeded();
    QWidget* buildReaderColumn();
    QWidget* buildLoadingState();
    QWidget* buildPlaceholder();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KavoTheme m_theme = KavoTheme::standard();
    KnowledgeReaderPaneRules::PaneContent m_paneContent = KnowledgeReaderPaneRules::PaneContent::readerColumn;
    KnowledgeReaderPaneRules::TabContent m_tabContent = KnowledgeReaderPaneRules::TabContent::placeholder;

    KnowledgeReaderEditBar* m_editBar;
    QVBoxLayout* m_banners;
    KnowledgeReadingProgressBanner* m_progressBanner = nullptr;
    KnowledgeMaintenanceBanners* m_maintenanceBanners = nullptr;
    KnowledgeOutsideFolderConsentCard* m_consentCard = nullptr;
    QStackedWidget* m_paneStack;
    KnowledgeReadingTextViewCoordinator* m_textCoordinator;
    KnowledgeLibraryStateView* m_emptyFolder;
    KnowledgeLibraryStateView* m_overviewNotReady;
    QScrollArea* m_connections = nullptr;
    QVBoxLayout* m_connectionsLayout = nullptr;
    QWidget* m_connectionsDivider = nullptr;
    QStringList m_connectionBullets;
    KnowledgeReaderFindBar* m_findBar = nullptr;
    QProgressBar* m_pagingLine = nullptr;
    QStackedWidget* m_tabStack = nullptr;
    KnowledgeReaderEditorPanel* m_editor = nullptr;
    KnowledgePDFReaderView* m_original = nullptr;
    QWidget* m_loading = nullptr;
    InlineSpinner* m_loadingSpinner = nullptr;
    QProgressBar* m_loadingProgress = nullptr;
    QLabel* m_loadingText = nullptr;
    QLabel* m_preparingText = nullptr;
    QTextEdit* m_overview = nullptr;
    QString m_overviewMarkdown;
    QWidget* m_textPage = nullptr;
    KnowledgePageChrome* m_pageChrome = nullptr;
    QWidget* m_chromeDivider = nullptr;
    QStackedWidget* m_textOrPlaceholder = nullptr;
    QWidget* m_textColumn = nullptr;
    QHBoxLayout* m_textColumnLayout = nullptr;
    KnowledgeReaderTextView* m_text = nullptr;
    std::optional<KnowledgeReadingTextView> m_readingValue;
    // The find matches as marks of the styled text, made again only when they or the text change.
    KnowledgeStyledTextStamp m_marksStamp;
    QList<KnowledgeReaderFindMatch> m_markedMatches;
    QList<KnowledgeCharacterRange> m_marks;
    QList<qsizetype> m_markIndexes;
    QString m_lastFindTargetKey;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderSymbol = nullptr;
    QLabel* m_placeholderText = nullptr;
    KnowledgeReaderLoadMoreRow* m_loadMore = nullptr;
    QPointer<KnowledgeLibraryTextAlert> m_saveChanges;
    int m_highlightedMatches = 0;
};
