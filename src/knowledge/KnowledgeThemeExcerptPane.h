#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeConnectionSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class KnowledgeRelatedContentBlock;
class QLabel;
class QPushButton;
class QToolButton;

// The explorer's right column: the selected document's passage link, title, rationale,
// underlined excerpt, full summary and "Open in reader", then related content.
class KnowledgeThemeExcerptPane : public QWidget
{
    Q_OBJECT
public:
    using OpenSource = std::function<void(const KnowledgeConnectionSource&)>;
    KnowledgeThemeExcerptPane(KnowledgeLibraryViewModel* viewModel, OpenSource onDismissAndOpenSource,
                              QWidget* parent = nullptr);

    // The theme document whose id is the selected key; none when absent or gone.
    std::optional<KnowledgeConnectionSource> selectedDocument() const;
    void refresh();
    void setTheme(const KavoTheme& theme);

    QLabel* themeHeading() const { return m_themeHeading; }
    QWidget* loadingRow() const { return m_loading; }
    QLabel* hint() const { return m_hint; }
    QWidget* detail() const { return m_detail; }
    QWidget* passageLine() const { return m_passageLine; }
    QPushButton* passageLink() const { return m_passageLink; }
    QLabel* title() const { return m_title; }
    QLabel* rationale() const { return m_rationale; }
    QLabel* excerpt() const { return m_excerpt; }
    QToolButton* summaryToggle() const { return m_summaryToggle; }
    QLabel* summary() const { return m_summary; }
    QLabel* emptyNote() const { return m_emptyNote; }
    QPushButton* openInReader() const { return m_openInReader; }
    KnowledgeRelatedContentBlock* related() const { return m_related; }

private:
    void openSelected();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    OpenSource m_onDismissAndOpenSource;
    KavoTheme m_theme = KavoTheme::standard();
    QLabel* m_themeHeading = nullptr;
    QWidget* m_loading = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_passageLine = nullptr;
    QLabel* m_passageIcon = nullptr;
    QPushButton* m_passageLink = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_rationale = nullptr;
    QLabel* m_excerptHeading = nullptr;
    QLabel* m_excerpt = nullptr;
    QToolButton* m_summaryToggle = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_emptyNote = nullptr;
    QPushButton* m_openInReader = nullptr;
    KnowledgeRelatedContentBlock* m_related = nullptr;
};
