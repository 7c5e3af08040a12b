#include "knowledge/KnowledgeReaderPane.h"

#include "design/AccessibleNameFallback.h"
#include "knowledge/KnowledgeReaderBreadcrumb.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryAdding.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryTextAlert.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeMaintenanceBanners.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeOriginalPreviewView.h"
#include "knowledge/KnowledgeOutsideFolderConsentCard.h"
#include "knowledge/KnowledgePDFReaderView.h"
#include "knowledge/KnowledgePageChrome.h"
#include "knowledge/KnowledgeReaderEditBar.h"
#include "knowledge/KnowledgeReaderEditorPanel.h"
#include "knowledge/KnowledgeReaderFindBar.h"
#include "knowledge/KnowledgeReaderLoadMoreRow.h"
#include "knowledge/KnowledgeReaderText.h"
#include "knowledge/KnowledgeReaderTypographyControls.h"
#include "knowledge/KnowledgeReadingText.h"
#include "knowledge/KnowledgeReadingTextView.h"
#include "platform/PdfPlugin.h"
#include "platform/UserDefaults.h"
#include "knowledge/KnowledgeReadingProgressBanner.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTableFit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

using PaneContent = KnowledgeReaderPaneRules::PaneContent;
using TabContent = KnowledgeReaderPaneRules::TabContent;

namespace {

// The typeset reading text: one view made by the coordinator that keeps it in step with the
// model's builds (content replaced only when it changes, targets scrolled to once).
KnowledgeReaderTextView* createKnowledgeReadingTextView(KnowledgeReadingTextViewCoordinator* coordinator,
                                                       QWidget* parent)
{
    return coordinator->makeView(KnowledgeReadingTextView(), parent);
}

// QProgressBar repaints at once when a new value moves its bar; the step shows with the rest of
// the pane's changes in the next paint instead of painting and flushing on its own.
void setReaderProgressValue(QProgressBar* bar, double fraction)
{
    const int value = int(std::clamp(fraction, 0.0, 1.0) * 1000);
    if (bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

QFrame* readerPaneDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

KnowledgeReaderPane::KnowledgeReaderPane(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_editBar(new KnowledgeReaderEditBar(viewModel, this))
    , m_banners(new QVBoxLayout)
    , m_paneStack(new QStackedWidget(this))
    , m_textCoordinator(new KnowledgeReadingTextViewCoordinator(this))
    , m_emptyFolder(new KnowledgeLibraryStateView({QStringLiteral("folder"), tr("No documents yet"),
                                                   tr("Add documents or drop files here."), tr("Add Documents…"), false},
                                                  m_paneStack))
    , m_overviewNotReady(new KnowledgeLibraryStateView({QStringLiteral("text.book.closed"), tr("Overview not ready"),
                                                        tr("The folder overview arrives after import finishes."), {},
                                                        false},
                                                       m_paneStack))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_editBar);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(0);
    layout->addLayout(m_banners);
    m_progressBanner = new KnowledgeReadingProgressBanner(viewModel, this);
    m_banners->addWidget(m_progressBanner);
    m_maintenanceBanners = new KnowledgeMaintenanceBanners(viewModel, this);
    m_banners->addWidget(m_maintenanceBanners);
    m_consentCard = new KnowledgeOutsideFolderConsentCard(viewModel, this);
    layout->addWidget(m_consentCard);
    layout->addWidget(m_paneStack, 1);
    m_paneStack->addWidget(m_emptyFolder);
    m_paneStack->addWidget(m_overviewNotReady);
    m_paneStack->addWidget(buildReaderColumn());

    connect(m_emptyFolder, &KnowledgeLibraryStateView::buttonClicked, this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->presentAddSheet(std::nullopt);
    });
    // Ctrl+F opens find on the reading and text tabs only.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &KnowledgeReaderPane::openFind);

    for (auto signal : {&KnowledgeLibraryViewModel::readerChanged, &KnowledgeLibraryViewModel::selectionChanged,
                        &KnowledgeLibraryViewModel::catalogChanged, &KnowledgeLibraryViewModel::libraryChanged,
                        &KnowledgeLibraryViewModel::sourceEditingChanged,
                        &KnowledgeLibraryViewModel::statusMessageChanged})
        connect(viewModel, signal, this, &KnowledgeReaderPane::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::sourceEditingChanged, this,
            &KnowledgeReaderPane::presentSaveChangesIfNeeded);
    connect(viewModel->originalLoader(), &KnowledgeOriginalLoader::changed, this, &KnowledgeReaderPane::refresh);
    // A typography change elsewhere (the header's controls, another window) shows at once.
    for (const char* key : {kKnowledgeReaderFontKey, kKnowledgeReaderTextScaleKey, kKnowledgeReaderLineSpacingKey})
        UserDefaults::standard().observe(QString::fromLatin1(key), this, [this] { refresh(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QWidget* KnowledgeReaderPane::buildReaderColumn()
{
    auto* column = new QWidget(m_paneStack);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_connections = new QScrollArea(column);
    m_connections->setWidgetResizable(true);
    m_connections->setFrameShape(QFrame::NoFrame);
    m_connections->setMaximumHeight(140);
    m_connections->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* strip = new QWidget(m_connections);
    m_connectionsLayout = new QVBoxLayout(strip);
    m_connectionsLayout->setSpacing(6);
    m_connections->setWidget(strip);
    layout->addWidget(m_connections);
    m_connectionsDivider = readerPaneDivider(column);
    layout->addWidget(m_connectionsDivider);

    m_findBar = new KnowledgeReaderFindBar(column);
    m_findBar->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_findBar);
    connect(m_findBar, &KnowledgeReaderFindBar::queryEdited, this, [this](const QString& query) {
        if (m_viewModel)
            m_viewModel->reader()->editReaderFindQuery(query);
    });
    connect(m_findBar, &KnowledgeReaderFindBar::stepRequested, this, [this](bool forward) {
        if (m_viewModel)
            m_viewModel->reader()->stepReaderFind(forward);
    });
    connect(m_findBar, &KnowledgeReaderFindBar::closeRequested, this, [this] {
        if (m_viewModel)
            m_viewModel->reader()->closeReaderFind();
    });

    m_pagingLine = new QProgressBar(column);
    m_pagingLine->setRange(0, 1000);
    m_pagingLine->setTextVisible(false);
    m_pagingLine->setFixedHeight(2);
    layout->addWidget(m_pagingLine);

    m_tabStack = new QStackedWidget(column);
    m_editor = new KnowledgeReaderEditorPanel(m_viewModel, m_tabStack);
    m_original = new KnowledgePDFReaderView(m_viewModel->originalLoader(), m_tabStack);
    connect(m_original, &KnowledgePDFReaderView::pageChangeRequested, this, [this](qint64 page) {
        if (m_viewModel)
            m_viewModel->reader()->goToReaderPage(page);
    });
    // Read-only text a screen reader reviews line by line (Qt hears a text browser as a label).
    m_overview = new QTextEdit(m_tabStack);
    m_overview->setReadOnly(true);
    m_overview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_overview->setFrameShape(QFrame::NoFrame);
    m_overview->document()->setDocumentMargin(16);
    // A table's columns keep their words whole, the overview scrolling sideways past one too wide.
    MarkdownTableFit::keepFitted(*m_overview);

    m_textPage = new QWidget(m_tabStack);
    auto* textLayout = new QVBoxLayout(m_textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    m_pageChrome = new KnowledgePageChrome(m_textPage);
    connect(m_pageChrome, &KnowledgePageChrome::pageChangeRequested, this, [this](qint64 page) {
        if (m_viewModel)
            m_viewModel->reader()->goToReaderPage(page);
    });
    textLayout->addWidget(m_pageChrome);
    m_chromeDivider = readerPaneDivider(m_textPage);
    textLayout->addWidget(m_chromeDivider);
    m_textOrPlaceholder = new QStackedWidget(m_textPage);
    // The reading tab centres the text in a column at most the reading measure wide.
    m_textColumn = new QWidget(m_textOrPlaceholder);
    m_textColumnLayout = new QHBoxLayout(m_textColumn);
    m_textColumnLayout->setSpacing(0);
    m_text = createKnowledgeReadingTextView(m_textCoordinator, m_textColumn);
    m_textColumnLayout->addStretch(0);
    m_textColumnLayout->addWidget(m_text, 1);
    m_textColumnLayout->addStretch(0);
    m_textOrPlaceholder->addWidget(m_textColumn);
    m_textOrPlaceholder->addWidget(buildPlaceholder());
    textLayout->addWidget(m_textOrPlaceholder, 1);

    for (QWidget* page : {static_cast<QWidget*>(m_editor), static_cast<QWidget*>(m_original), buildLoadingState(),
                          static_cast<QWidget*>(m_overview), m_textPage})
        m_tabStack->addWidget(page);
    layout->addWidget(m_tabStack, 1);

    m_loadMore = new KnowledgeReaderLoadMoreRow(m_viewModel, column);
    layout->addWidget(m_loadMore);
    return column;
}

QWidget* KnowledgeReaderPane::buildLoadingState()
{
    m_loading = new QWidget(m_tabStack);
    auto* layout = new QVBoxLayout(m_loading);
    layout->setSpacing(12);
    layout->addStretch(1);
    m_loadingSpinner = new InlineSpinner(m_loading);
    layout->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    m_loadingProgress = new QProgressBar(m_loading);
    m_loadingProgress->setRange(0, 1000);
    m_loadingProgress->setTextVisible(false);
    m_loadingProgress->setMaximumWidth(280);
    layout->addWidget(m_loadingProgress, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(m_loading);
    m_loadingText->setFont(KavoFonts::callout(font()));
    m_preparingText = new QLabel(m_loading);
    m_preparingText->setFont(KavoFonts::caption(font()));
    for (QLabel* label : {m_loadingText, m_preparingText}) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return m_loading;
}

QWidget* KnowledgeReaderPane::buildPlaceholder()
{
    m_placeholder = new QWidget(m_textOrPlaceholder);
    auto* layout = new QVBoxLayout(m_placeholder);
    layout->setSpacing(10);
    layout->addStretch(1);
    m_placeholderSymbol = new QLabel(m_placeholder);
    m_placeholderSymbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_placeholderSymbol);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setFont(KavoFonts::callout(font()));
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setMaximumWidth(320);
    // Centred by stretches, not by alignment: an aligned wrapping label gets the height of its
    // widest line layout and is cut when the column is narrower.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_placeholderText, 100);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return m_placeholder;
}

QString KnowledgeReaderPane::placeholderText() const
{
    return m_placeholderText->text();
}

QString KnowledgeReaderPane::loadingText() const
{
    return m_loadingText->text();
}

KnowledgeLibraryTextAlert* KnowledgeReaderPane::saveChangesAlert() const
{
    return m_saveChanges;
}

int KnowledgeReaderPane::highlightedMatchCount() const
{
    return m_highlightedMatches;
}

void KnowledgeReaderPane::openFind()
{
    if (!m_viewModel)
        return;
    m_viewModel->reader()->openReaderFind();
    if (m_viewModel->reader()->readerFindVisible()) {
        refresh();
        m_findBar->focusField();
    }
}

void KnowledgeReaderPane::refresh()
{
    if (!m_viewModel)
        return;
    KnowledgeLibraryViewModel& model = *m_viewModel;
    m_editBar->setVisible(model.reader()->sourceEditing());
    m_paneContent = KnowledgeReaderPaneRules::paneContent(model);
    switch (m_paneContent) {
    case PaneContent::emptyFolder:
        m_paneStack->setCurrentWidget(m_emptyFolder);
        return;
    case PaneContent::overviewNotReady:
        m_paneStack->setCurrentWidget(m_overviewNotReady);
        return;
    case PaneContent::readerColumn:
        m_paneStack->setCurrentIndex(2);
        break;
    }

    refreshConnections();
    refreshFind();
    nameReadingTexts();
    m_pagingLine->setVisible(model.reader()->isReaderPaging());
    setReaderProgressValue(m_pagingLine, model.reader()->readerPagingProgress().value_or(0.0));

    m_tabContent = KnowledgeReaderPaneRules::tabContent(model);
    switch (m_tabContent) {
    case TabContent::editor:
        m_tabStack->setCurrentWidget(m_editor);
        break;
    case TabContent::original: {
        PdfDocument* pdf = model.originalLoader()->pdfDocument();
        const std::optional<KnowledgeSourceRow> shown = model.selectedSourceRow();
        m_original->previewView()->setDocumentName(shown ? shown->filename : QString());
        m_original->setPage(model.reader()->readerCurrentPage(),
                            std::max<qint64>(model.reader()->readerPageCount(), pdf ? pdf->pageCount() : 0));
        m_tabStack->setCurrentWidget(m_original);
        break;
    }
    case TabContent::loading: {
        const std::optional<double> progress = model.reader()->readerPagingProgress();
        m_loadingSpinner->setVisible(!progress);
        m_loadingProgress->setVisible(progress.has_value());
        setReaderProgressValue(m_loadingProgress, progress.value_or(0.0));
        m_loadingText->setText(KnowledgeReaderPaneRules::loadingText(model));
        const std::optional<QString> preparing = KnowledgeReaderPaneRules::preparingText(model.reader()->readerDocumentTotalChars());
        m_preparingText->setText(preparing.value_or(QString()));
        m_preparingText->setVisible(preparing.has_value());
        m_tabStack->setCurrentWidget(m_loading);
        break;
    }
    case TabContent::overview:
        if (m_overviewMarkdown != model.reader()->readerText()) {
            m_overviewMarkdown = model.reader()->readerText();
            m_overview->clear();
            QTextCursor cursor(m_overview->document());
            cursor.insertFragment(renderMarkdownAttributedString(m_overviewMarkdown, m_theme.ink.primary,
                                                                 m_theme.accent.base,
                                                                 withAlpha(m_theme.ink.secondary, 0.12)));
        }
        m_tabStack->setCurrentWidget(m_overview);
        break;
    case TabContent::text:
    case TabContent::placeholder: {
        const bool chrome = KnowledgeReaderPaneRules::showsPageChrome(model);
        m_pageChrome->setVisible(chrome);
        m_chromeDivider->setVisible(chrome);
        if (chrome)
            m_pageChrome->setPage(model.reader()->readerCurrentPage(), model.reader()->readerPageCount());
        if (m_tabContent == TabContent::text) {
            refreshReadingText();
            m_textOrPlaceholder->setCurrentWidget(m_textColumn);
        } else {
            m_placeholderSymbol->setPixmap(
                SymbolIcon::icon(KnowledgeReaderPaneRules::placeholderSymbol(model)).pixmap(36, 36));
            m_placeholderText->setText(KnowledgeReaderPaneRules::placeholderMessage(model));
            m_textOrPlaceholder->setCurrentWidget(m_placeholder);
        }
        m_tabStack->setCurrentWidget(m_textPage);
        break;
    }
    }
}

void KnowledgeReaderPane::refreshFind()
{
    KnowledgeLibraryViewModel& model = *m_viewModel;
    const bool shown = KnowledgeReaderPaneRules::showsFindBar(model);
    m_findBar->setVisible(shown);
    if (shown)
        m_findBar->setState(model.reader()->readerFindQuery(), model.reader()->readerFindMatches().size(), model.reader()->readerFindActiveIndex(),
                            model.reader()->readerNextOffset().has_value());
}

void KnowledgeReaderPane::refreshConnections()
{
    KnowledgeLibraryViewModel& model = *m_viewModel;
    const bool shown = KnowledgeReaderPaneRules::showsConnectionsStrip(model);
    m_connections->setVisible(shown);
    m_connectionsDivider->setVisible(shown);
    const QStringList bullets = shown ? KnowledgeReaderPaneRules::synthesisConnectionBullets(model.reader()->readerText())
                                      : QStringList();
    if (bullets == m_connectionBullets)
        return;
    m_connectionBullets = bullets;
    while (QLayoutItem* item = m_connectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (bullets.isEmpty())
        return;
    QWidget* strip = m_connections->widget();
    auto* heading = new QLabel(tr("Connections"), strip);
    heading->setFont(KavoFonts::callout(font(), true));
    setTextColor(heading, m_theme.ink.primary);
    m_connectionsLayout->addWidget(heading);
    for (const QString& bullet : bullets) {
        const std::optional<KnowledgeSourceRow> row = KnowledgeReaderPaneRules::bulletDocument(bullet, model.catalogSources());
        if (!row) {
            auto* text = new QLabel(QStringLiteral("• ") + bullet, strip);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setFont(KavoFonts::caption(font()));
            setTextColor(text, m_theme.ink.secondary);
            m_connectionsLayout->addWidget(text);
            continue;
        }
        auto* link = new QPushButton(SymbolIcon::icon(QStringLiteral("link")), bullet, strip);
        link->setFlat(true);
        link->setFont(KavoFonts::caption(font()));
        link->setStyleSheet(QStringLiteral("text-align: left;"));
        setTextColor(link, m_theme.accent.base);
        const QString documentID = row->slug;
        connect(link, &QPushButton::clicked, this, [this, documentID] {
            if (!m_viewModel || !m_viewModel->selectedSlug())
                return;
            m_viewModel->requestOutlineSelection(
                {KnowledgeOutlineItem::document(*m_viewModel->selectedSlug(), documentID)});
        });
        m_connectionsLayout->addWidget(link);
    }
    m_connectionsLayout->addStretch(1);
}

void KnowledgeReaderPane::nameReadingTexts()
{
    // Heard as what the header names: the document's title, or the folder of an overview.
    const KnowledgeReaderBreadcrumb::Content header = KnowledgeReaderBreadcrumb::contentFor(*m_viewModel);
    const QString name = header.kind == KnowledgeReaderBreadcrumb::Content::Kind::document ? header.documentTitle
                                                                                           : header.folderLabel;
    setAccessibleNameOnChange(m_text, name);
    setAccessibleNameOnChange(m_overview, name);
}

void KnowledgeReaderPane::refreshReadingText()
{
    KnowledgeLibraryViewModel& model = *m_viewModel;
    const bool source = model.reader()->readerTab() == KnowledgeReaderTab::source;
    const double baseSize = KnowledgeReaderPaneRules::readingBaseSize(KnowledgeReaderPaneRules::readerDynamicBaseSize());
    if (source) {
        m_textColumnLayout->setContentsMargins(12, 12, 12, 12);
        m_text->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_textColumnLayout->setContentsMargins(16, 16, 16, 16);
        m_text->setMaximumWidth(int(KnowledgeReaderPaneRules::readingMeasure(baseSize)));
    }
    KnowledgeReaderTypography typography = KnowledgeReaderTypographyControls::storedTypography();
    typography.isSourcePresentation = source;
    // The build grows with the text; matches are marked by the view, not built into the text.
    const KnowledgeReadingBuildResult& built = model.reader()->readerStyledBuild(typography, baseSize);
    const KnowledgeStyledTextStamp stamp = model.reader()->readerStyledStamp();

    KnowledgeReadingTextView value;
    value.attributedString = built.attributed;
    value.contentStamp = stamp;
    if (!(stamp == m_marksStamp) || model.reader()->readerFindMatches() != m_markedMatches) {
        m_marksStamp = stamp;
        m_markedMatches = model.reader()->readerFindMatches();
        m_marks.clear();
        m_marks.reserve(m_markedMatches.size());
        m_markIndexes.clear();
        for (qsizetype k = 0; k < m_markedMatches.size(); ++k) {
            if (const std::optional<KnowledgeCharacterRange> range = KnowledgeReadingText::attributedRangeOfMatch(
                    m_markedMatches.at(k).visibleRange, built.visibleToAttributed)) {
                m_marks.append(*range);
                m_markIndexes.append(k);
            }
        }
    }
    const std::optional<qsizetype> active = model.reader()->readerFindActiveIndex();
    value.findMarks = m_marks;
    if (active) {
        const auto found = std::lower_bound(m_markIndexes.cbegin(), m_markIndexes.cend(), *active);
        if (found != m_markIndexes.cend() && *found == *active)
            value.activeFindMark = found - m_markIndexes.cbegin();
    }
    value.scrollRestoreNonce = model.reader()->readerScrollRestoreNonce();
    value.scrollRestoreFraction = model.reader()->readerScrollFraction();
    value.animateScroll = false;
    // A one-off target wins over the active match. The active match is handed on only when it
    // is a new one, so a jump elsewhere is not pulled back to it.
    std::optional<KnowledgeCharacterRange> target = model.reader()->readerPendingScrollRange();
    const bool toHit = !target && model.reader()->readerPendingHitRange();
    if (toHit)
        target = KnowledgeReadingText::attributedRangeOfMatch(*model.reader()->readerPendingHitRange(),
                                                              built.visibleToAttributed);
    const QString findKey = model.reader()->readerFindQuery() + u'|' + QString::number(active.value_or(-1)) + u'|'
                            + QString::number(stamp.identity) + u'|' + QString::number(stamp.length);
    if (!target && findKey != m_lastFindTargetKey) {
        m_lastFindTargetKey = findKey;
        if (active && *active >= 0 && *active < model.reader()->readerFindMatches().size())
            target = KnowledgeReadingText::attributedRangeOfMatch(model.reader()->readerFindMatches().at(*active).visibleRange,
                                                                  built.visibleToAttributed);
    }
    value.scrollToRange = target;
    QPointer<KnowledgeLibraryViewModel> owner = m_viewModel;
    value.onScrollPositionChange = [owner](double fraction) {
        if (owner)
            owner->reader()->setReaderScrollFraction(std::clamp(fraction, 0.0, 1.0));
    };
    if (model.reader()->readerPendingScrollRange()) {
        value.onScrollTargetApplied = [owner] {
            if (owner)
                owner->reader()->setReaderPendingScrollRange(std::nullopt);
        };
    } else if (toHit) {
        value.onScrollTargetApplied = [owner] {
            if (owner)
                owner->reader()->setReaderPendingHitRange(std::nullopt);
        };
    }
    m_highlightedMatches = int(m_marks.size());
    // Compared by its stamp, the kept value holds no copy of the text.
    value.attributedString = {};
    if (m_readingValue && *m_readingValue == value)
        return;
    m_readingValue = value;
    value.attributedString = built.attributed;
    m_textCoordinator->update(value);
}

void KnowledgeReaderPane::presentSaveChangesIfNeeded()
{
    if (!m_viewModel || m_saveChanges || !isVisible())
        return;
    const bool heldTab = m_viewModel->reader()->sourceEditBlockedTab().has_value();
    const bool heldChange = m_viewModel->reader()->guardedChangePending();
    if (!heldTab && !heldChange)
        return;
    using Role = KnowledgeLibraryTextAlert::Role;
    auto* alert = new KnowledgeLibraryTextAlert(tr("Save changes?"),
                                                tr("You have unsaved edits to this document's source text."),
                                                {{tr("Save"), Role::normal},
                                                 {tr("Discard Changes"), Role::destructive},
                                                 {tr("Cancel"), Role::cancel}},
                                                this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    const auto choiceFor = [this](const QString& title) {
        if (title == tr("Save"))
            return KnowledgeLibraryReader::UnsavedEditChoice::save;
        if (title == tr("Discard Changes"))
            return KnowledgeLibraryReader::UnsavedEditChoice::discard;
        return KnowledgeLibraryReader::UnsavedEditChoice::cancel;
    };
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, heldChange, choiceFor](const QString& title) {
        if (!model)
            return;
        if (heldChange)
            model->reader()->resolveGuardedChange(choiceFor(title));
        else
            model->reader()->resolveBlockedTab(choiceFor(title));
    });
    // Closed in any other way: the question is dropped, edits and tab stay.
    connect(alert, &QDialog::finished, this, [model, heldChange] {
        if (!model)
            return;
        if (heldChange && model->reader()->guardedChangePending())
            model->reader()->resolveGuardedChange(KnowledgeLibraryReader::UnsavedEditChoice::cancel);
        if (model->reader()->sourceEditBlockedTab())
            model->reader()->setSourceEditBlockedTab(std::nullopt);
    });
    m_saveChanges = alert;
    alert->open();
}

void KnowledgeReaderPane::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_editBar->setTheme(theme);
    m_editor->setTheme(theme);
    m_findBar->setTheme(theme);
    m_loadMore->setTheme(theme);
    m_original->setTheme(theme);
    m_pageChrome->setTheme(theme);
    m_emptyFolder->setTheme(theme);
    m_overviewNotReady->setTheme(theme);
    m_loadingSpinner->setColor(theme.ink.secondary);
    setTextColor(m_loadingText, theme.ink.secondary);
    setTextColor(m_preparingText, withScaledAlpha(theme.ink.secondary, 0.7));
    setTextColor(m_placeholderText, theme.ink.secondary);
    for (QWidget* text : {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_overview)}) {
        setTextColor(text, theme.ink.primary);
        setPaletteColor(text, QPalette::Base, Qt::transparent);
    }
    setPaletteColor(m_text, QPalette::Highlight, withAlpha(theme.accent.base, 0.35));
    setPaletteColor(m_connections, QPalette::Window, Qt::transparent);
    setPaletteColor(m_connections->widget(), QPalette::Window, Qt::transparent);
    m_overviewMarkdown.clear();
    m_connectionBullets.clear();
    refresh();
}
