#include "knowledge/KnowledgeLibraryInspector.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeInspectorRules.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgePDFThumbnailRail.h"
#include "platform/PdfPlugin.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A flat, left-aligned button whose label is several plain lines.
QPushButton* makeInspectorRowButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 2px; }"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

KnowledgeLibraryInspector::KnowledgeLibraryInspector(KnowledgeLibraryViewModel* viewModel, int relatedDisplayLimit,
                                                     QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(viewModel)
    , m_relatedDisplayLimit(relatedDisplayLimit)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);

    m_showGraph = new QPushButton(SymbolIcon::icon(QStringLiteral("circle.hexagongrid")), tr("Show Graph"), content);
    connect(m_showGraph, &QPushButton::clicked, this, &KnowledgeLibraryInspector::showGraphRequested);
    layout->addWidget(m_showGraph, 0, Qt::AlignLeft);

    m_skipNote = new QLabel(content);
    m_skipNote->setTextFormat(Qt::PlainText);
    m_skipNote->setWordWrap(true);
    m_skipNote->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_skipNote);

    m_pages = new QWidget(content);
    auto* pages = new QVBoxLayout(m_pages);
    pages->setContentsMargins(0, 0, 0, 0);
    m_pagesHeader = new QLabel(tr("Pages"), m_pages);
    m_pagesHeader->setFont(KavoFonts::caption(font(), true));
    m_rail = new KnowledgePDFThumbnailRail(m_pages);
    connect(m_rail, &KnowledgePDFThumbnailRail::pageSelected, this, &KnowledgeLibraryInspector::pageSelected);
    pages->addWidget(m_pagesHeader);
    pages->addWidget(m_rail);
    layout->addWidget(m_pages);

    m_related = new QWidget(content);
    m_relatedLayout = new QVBoxLayout(m_related);
    m_relatedLayout->setContentsMargins(0, 0, 0, 0);
    m_relatedLayout->setSpacing(4);
    m_relatedLoading = new QWidget(m_related);
    auto* loading = new QHBoxLayout(m_relatedLoading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    m_relatedSpinner = new InlineSpinner(m_relatedLoading);
    m_relatedLoadingText = new QLabel(KnowledgeInspectorRules::relatedText(KnowledgeInspectorRules::RelatedState::loading),
                                      m_relatedLoading);
    loading->addWidget(m_relatedSpinner);
    loading->addWidget(m_relatedLoadingText, 1);
    m_relatedMessage = new QLabel(m_related);
    m_relatedMessage->setWordWrap(true);
    m_relatedMessage->setFont(KavoFonts::caption(font()));
    m_explore = new QPushButton(tr("Explore connections for more…"), m_related);
    m_explore->setFlat(true);
    m_explore->setFont(KavoFonts::caption(font()));
    connect(m_explore, &QPushButton::clicked, this, &KnowledgeLibraryInspector::exploreConnectionsRequested);
    m_relatedLayout->addWidget(m_relatedLoading);
    m_relatedLayout->addWidget(m_relatedMessage);
    m_relatedLayout->addWidget(m_explore, 0, Qt::AlignLeft);
    layout->addWidget(m_related);

    m_alsoIn = new QWidget(content);
    m_alsoInLayout = new QVBoxLayout(m_alsoIn);
    m_alsoInLayout->setContentsMargins(0, 0, 0, 0);
    m_alsoInLayout->setSpacing(2);
    m_alsoInHeader = new QLabel(tr("Also in"), m_alsoIn);
    m_alsoInHeader->setFont(KavoFonts::caption(font(), true));
    m_alsoInLayout->addWidget(m_alsoInHeader);
    layout->addWidget(m_alsoIn);
    layout->addStretch(1);

    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);

    for (auto signal : {&KnowledgeLibraryViewModel::selectionChanged, &KnowledgeLibraryViewModel::readerChanged,
                        &KnowledgeLibraryViewModel::catalogChanged, &KnowledgeLibraryViewModel::connectionsChanged,
                        &KnowledgeLibraryViewModel::libraryChanged})
        connect(viewModel, signal, this, &KnowledgeLibraryInspector::refresh);
    connect(viewModel->originalLoader(), &KnowledgeOriginalLoader::changed, this, &KnowledgeLibraryInspector::refresh);
    refresh();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

void KnowledgeLibraryInspector::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    reloadRelatedIfNeeded(true);
}

void KnowledgeLibraryInspector::reloadRelatedIfNeeded(bool force)
{
    if (!m_viewModel)
        return;
    const QString key = KnowledgeInspectorRules::reloadKey(m_viewModel->selectedSlug(), m_viewModel->selectedSourceID());
    if (!force && key == m_reloadKey)
        return;
    m_reloadKey = key;
    if (m_relatedLoader && isVisible())
        m_relatedLoader(key);
}

void KnowledgeLibraryInspector::refresh()
{
    if (!m_viewModel)
        return;
    reloadRelatedIfNeeded(false);
    m_showGraph->setEnabled(m_viewModel->selectedSlug().has_value());

    const QList<KnowledgeSourceRow>& rows = m_viewModel->catalogSources();
    const std::optional<QString> note = KnowledgeInspectorRules::originalSkipNote(rows, m_viewModel->selectedSourceID());
    m_skipNote->setText(note.value_or(QString()));
    m_skipNote->setVisible(note.has_value());

    const std::optional<KnowledgeSourceRow> row = KnowledgeInspectorRules::selectedRow(rows, m_viewModel->selectedSourceID());
    PdfDocument* pdf = m_viewModel->originalLoader()->pdfDocument();
    const bool showPages = row && row->hasOriginal && pdf && pdf->pageCount() >= 1;
    m_pages->setVisible(showPages);
    if (showPages) {
        // A newly loaded original gets a new rail.
        if (m_railGeneration != m_viewModel->reader()->originalLoadGeneration() || m_rail->thumbnails()->rowCount() != pdf->pageCount()) {
            m_railGeneration = m_viewModel->reader()->originalLoadGeneration();
            m_rail->setDocument(nullptr);
        }
        m_rail->setDocument(pdf);
        m_rail->setFixedHeight(KnowledgeInspectorRules::railHeight(pdf->pageCount()));
        m_rail->setCurrentPage(m_viewModel->reader()->readerCurrentPage());
    } else {
        m_rail->setDocument(nullptr);
    }
    refreshRelated();
    refreshAlsoIn();
}

void KnowledgeLibraryInspector::refreshRelated()
{
    using namespace KnowledgeInspectorRules;
    const QList<KnowledgeSearchHitRow>& hits = m_viewModel->connections()->inspectorRelatedHits();
    const RelatedState state = relatedState({m_viewModel->selectedSourceID().has_value(), m_viewModel->reader()->isCorpusSynthesisReader(),
                                             m_viewModel->connections()->isLoadingInspectorRelated(),
                                             m_viewModel->connections()->inspectorRelatedLoadFailed(), m_viewModel->connections()->inspectorRelatedLoaded(),
                                             hits.size()});
    m_relatedLoading->setVisible(state == RelatedState::loading);
    const QString message = state == RelatedState::loading ? QString() : KnowledgeInspectorRules::relatedText(state);
    m_relatedMessage->setText(message);
    m_relatedMessage->setVisible(!message.isEmpty());
    qDeleteAll(m_relatedRows);
    m_relatedRows.clear();
    if (state == RelatedState::hits) {
        for (const KnowledgeSearchHitRow& hit : hits.mid(0, m_relatedDisplayLimit)) {
            QStringList lines{hitTitle(hit)};
            if (const std::optional<QString> page = hitPageText(hit))
                lines.append(*page);
            if (!hit.snippet.isEmpty())
                lines.append(hit.snippet.left(160));
            QPushButton* button = makeInspectorRowButton(lines.join(u'\n'), m_related);
            button->setFont(KavoFonts::caption(font()));
            button->setMinimumHeight(QFontMetrics(button->font()).lineSpacing() * int(lines.size()) + 10);
            setTextColor(button, m_theme.ink.primary);
            connect(button, &QPushButton::clicked, this, [this, hit] { emit hitActivated(hit); });
            m_relatedLayout->insertWidget(m_relatedLayout->indexOf(m_explore), button);
            m_relatedRows.append(button);
        }
    }
    m_explore->setVisible(state == RelatedState::hits && hits.size() > m_relatedDisplayLimit);
}

void KnowledgeLibraryInspector::refreshAlsoIn()
{
    qDeleteAll(m_alsoInRows);
    m_alsoInRows.clear();
    const QList<KnowledgeTopicCorpus>& corpora = m_viewModel->alsoInCorpora();
    m_alsoIn->setVisible(!corpora.isEmpty());
    for (const KnowledgeTopicCorpus& corpus : corpora) {
        if (!corpus.slug)
            continue;
        const QString slug = *corpus.slug;
        QPushButton* button = makeInspectorRowButton(corpus.label.value_or(slug), m_alsoIn);
        button->setIcon(SymbolIcon::tinted(QStringLiteral("books.vertical"), m_theme.ink.secondary));
        button->setFont(KavoFonts::caption(font()));
        setTextColor(button, m_theme.ink.primary);
        connect(button, &QPushButton::clicked, this, [this, slug] { openFolder(slug); });
        m_alsoInLayout->addWidget(button);
        m_alsoInRows.append(button);
    }
}

void KnowledgeLibraryInspector::openFolder(const QString& slug)
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    if (!model)
        return;
    model->startOperation([model, slug](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->selectFolder(token, slug));
        KnowledgeSlugSet expanded = model->expandedFolderSlugs();
        expanded.insert(slug);
        model->setExpandedFolderSlugs(expanded);
        const std::optional<QString> noDocument;
        if (model->catalogSources().isEmpty())
            model->reader()->clearReader();
        else
            co_await token.task(model->reader()->openSynthesis(token, slug, noDocument, true, 0));
        co_await token.task(model->refreshFolderStatus(token, slug));
        co_await token.task(model->searchSetup()->checkStaleness(token, slug, false));
        co_await token.task(model->searchSetup()->refreshEmbeddingReindexStatus(token));
        model->search()->normalizeSearchScope();
        model->syncOutlineSelection();
    });
}

QString KnowledgeLibraryInspector::relatedText() const
{
    return m_relatedMessage->isVisible() ? m_relatedMessage->text() : m_relatedLoadingText->text();
}

void KnowledgeLibraryInspector::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    for (QPushButton* row : m_relatedRows + m_alsoInRows)
        setTextColor(row, theme.ink.primary);
    setTextColor(m_explore, theme.ink.secondary);
    for (QLabel* label : {m_skipNote, m_relatedMessage, m_relatedLoadingText, m_pagesHeader, m_alsoInHeader})
        setTextColor(label, theme.ink.secondary);
    m_relatedSpinner->setColor(theme.ink.secondary);
    // A side pane: drawn on the theme's panel surface, its content transparent over it.
    viewport()->setAutoFillBackground(true);
    setPaletteColor(viewport(), QPalette::Window, theme.surface.panel);
    widget()->setAutoFillBackground(false);
}
