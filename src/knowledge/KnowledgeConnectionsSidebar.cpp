#include "knowledge/KnowledgeConnectionsSidebar.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "app/AppCommands.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/PaperTextFieldStyle.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeConnectionsSidebarRows.h"
#include "knowledge/KnowledgeExplorerRules.h"
#include "knowledge/KnowledgeExplorerSection.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* sidebarWrappedLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* sidebarSmallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(KavoFonts::caption(parent->font()));
    return button;
}
} // namespace

KnowledgeConnectionsSidebar::KnowledgeConnectionsSidebar(KnowledgeLibraryViewModel* viewModel,
                                                         KnowledgeExplorerHandlers handlers, QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(viewModel)
    , m_handlers(std::move(handlers))
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);

    // Scope filter.
    m_scopeBox = new QWidget(content);
    auto* scope = new QVBoxLayout(m_scopeBox);
    scope->setContentsMargins(0, 0, 0, 0);
    scope->setSpacing(4);
    //: Knowledge connections library filter
    m_scopeLabel = new QLabel(tr("Library scope"), m_scopeBox);
    m_scopeLabel->setFont(KavoFonts::caption(font()));
    scope->addWidget(m_scopeLabel);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_allLibraries = new QPushButton(tr("All libraries"), m_scopeBox);
    m_thisLibrary = new QPushButton(tr("This library"), m_scopeBox);
    auto* group = new QButtonGroup(m_scopeBox);
    group->setExclusive(true);
    for (QPushButton* segment : {m_allLibraries, m_thisLibrary}) {
        segment->setCheckable(true);
        segment->setAccessibleDescription(tr("Library scope"));
        group->addButton(segment);
        segments->addWidget(segment, 1);
    }
    connect(m_allLibraries, &QPushButton::clicked, this, [this] { chooseScope(true); });
    connect(m_thisLibrary, &QPushButton::clicked, this, [this] { chooseScope(false); });
    scope->addLayout(segments);
    layout->addWidget(m_scopeBox);

    // Theme search.
    m_searchRow = new QWidget(content);
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(0, 4, 0, 4);
    search->setSpacing(6);
    m_search = new QLineEdit(m_searchRow);
    m_search->setPlaceholderText(tr("Search themes"));
    PaperTextFieldStyle::apply(m_search, m_theme);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel)
            m_viewModel->connections()->setConnectionsSearchQuery(text);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_viewModel)
            m_viewModel->connections()->submitConnectionsSearch();
    });
    m_clear = new QToolButton(m_searchRow);
    m_clear->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill")));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(tr("Clear theme filter and search"));
    m_clear->setAccessibleName(tr("Clear theme filter and search"));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->connections()->clearConnectionsSearch();
    });
    m_go = new QPushButton(tr("Go"), m_searchRow);
    m_go->setFont(KavoFonts::caption(font()));
    connect(m_go, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->connections()->submitConnectionsSearch();
    });
    search->addWidget(m_search, 1);
    search->addWidget(m_clear);
    search->addWidget(m_go);
    layout->addWidget(m_searchRow);
    m_searchRow->installEventFilter(this);
    m_search->installEventFilter(this);

    m_themes = new KnowledgeExplorerSection(
        tr("Themes"), tr("Sidebar counts are topics. Selecting a theme also finds thematically related documents."), content);
    m_semantic = new KnowledgeExplorerSection(
        tr("Semantic themes"), tr("Clusters from embeddings (origin: semantic), distinct from topics above."), content);
    m_entities = new KnowledgeExplorerSection(tr("Entities"), tr("Top entities by salience (heuristic, not NER)."), content);
    m_claims = new KnowledgeExplorerSection(
        tr("Claims"), tr("Deterministic excerpts linking entities (plaintext on disk; not verified facts)."), content);
    m_contradictions = new KnowledgeExplorerSection(tr("Contradictions"),
                                                    tr("Heuristic cross-document conflicts (not verified facts)."), content);
    m_sharedTopics = new KnowledgeExplorerSection(tr("Shared topics"), QString(), content);
    m_notes = new KnowledgeExplorerSection(tr("Connection notes"), QString(), content);
    m_gaps = new KnowledgeExplorerSection(tr("Unanswered searches"), QString(), content);
    m_topics = new KnowledgeExplorerSection(tr("Topics to strengthen"),
                                            tr("From recent chats — topics Kavo is less confident about. Add documents or "
                                               "ask follow-ups to improve coverage."),
                                            content);
    for (KnowledgeExplorerSection* section : {m_themes, m_semantic, m_entities, m_claims, m_contradictions, m_sharedTopics,
                                              m_notes, m_gaps, m_topics})
        layout->addWidget(section);
    layout->addStretch(1);

    connect(m_themes->rows(), &KnowledgeExplorerRowList::rowActivated, this, [this](qsizetype index) {
        if (m_viewModel && index < m_viewModel->connections()->connectionsThemes().size())
            m_viewModel->connections()->selectIntraCorpusTheme(m_viewModel->connections()->connectionsThemes().at(index));
    });
    connect(m_semantic->rows(), &KnowledgeExplorerRowList::rowActivated, this, [this](qsizetype index) {
        if (m_viewModel && index < m_viewModel->connections()->connectionsSemanticThemes().size())
            m_viewModel->connections()->selectSemanticTheme(m_viewModel->connections()->connectionsSemanticThemes().at(index).label);
    });
    connect(m_entities->rows(), &KnowledgeExplorerRowList::rowActivated, this, &KnowledgeConnectionsSidebar::activateEntity);
    connect(m_entities->rows(), &KnowledgeExplorerRowList::trailingActivated, this,
            &KnowledgeConnectionsSidebar::openEntityGraph);
    connect(m_entities->rows(), &KnowledgeExplorerRowList::contextMenuRequested, this,
            [this](qsizetype index, const QPoint& at) {
                if (!m_viewModel || index >= m_viewModel->connections()->connectionsEntities().size()
                    || !m_viewModel->connections()->entityCorpusSlug(m_viewModel->connections()->connectionsEntities().at(index)))
                    return;
                QMenu menu(this);
                menu.addAction(tr("View in graph"), this, [this, index] { openEntityGraph(index); });
                menu.exec(at);
            });
    connect(m_claims->rows(), &KnowledgeExplorerRowList::rowActivated, this, &KnowledgeConnectionsSidebar::activateClaim);
    connect(m_contradictions->rows(), &KnowledgeExplorerRowList::rowActivated, this,
            &KnowledgeConnectionsSidebar::activateContradiction);
    connect(m_notes->rows(), &KnowledgeExplorerRowList::rowActivated, this,
            &KnowledgeConnectionsSidebar::activateConnectionNote);

    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    for (auto signal : {&KnowledgeLibraryViewModel::connectionsChanged, &KnowledgeLibraryViewModel::gapsChanged,
                        &KnowledgeLibraryViewModel::selectionChanged, &KnowledgeLibraryViewModel::libraryChanged})
        connect(viewModel, signal, this, &KnowledgeConnectionsSidebar::scheduleRefresh);
    refreshNow();
}

void KnowledgeConnectionsSidebar::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refreshNow();
    });
}

bool KnowledgeConnectionsSidebar::clearButtonShown() const
{
    return m_viewModel && (!m_viewModel->connections()->connectionsSearchQuery().isEmpty() || m_viewModel->connections()->connectionsActiveTheme());
}

void KnowledgeConnectionsSidebar::refreshNow()
{
    m_refreshPending = false;
    if (!m_viewModel)
        return;
    namespace Rows = KnowledgeConnectionsSidebarRows;
    using namespace KnowledgeExplorerRules;
    const KnowledgeLibraryViewModel& model = *m_viewModel;

    m_scopeBox->setEnabled(model.selectedSlug().has_value());
    m_allLibraries->setChecked(model.connections()->connectionsScopeAll());
    m_thisLibrary->setChecked(!model.connections()->connectionsScopeAll());
    if (m_search->text() != model.connections()->connectionsSearchQuery())
        m_search->setText(model.connections()->connectionsSearchQuery());
    m_clear->setVisible(clearButtonShown());

    const bool loading = model.connections()->isLoadingConnections();
    const QString& query = model.connections()->connectionsSearchQuery();
    const std::optional<QString>& active = model.connections()->connectionsActiveTheme();

    const auto themeState = [loading](KnowledgeExplorerSection* section, qsizetype count, const QString& loadingText,
                                      const QString& empty) {
        if (count > 0)
            section->setBodyState(QString(), QString());
        else if (loading)
            section->setBodyState(loadingText, QString());
        else
            section->setBodyState(QString(), empty);
    };
    themeState(m_themes, model.connections()->connectionsThemes().size(), tr("Loading themes…"),
               themesEmptyText(model.selectedSlug(), model.connections()->connectionsMissingIndex(), model.corpora()));
    m_themes->rows()->setRows(Rows::topicThemeRows(model));
    m_themes->setHint(model.connections()->connectionsThemes().size() > kThemeRowLimit ? tr("Refine search to see more themes.") : QString());
    themeState(m_semantic, model.connections()->connectionsSemanticThemes().size(), tr("Loading semantic themes…"),
               semanticThemesEmptyText(query, active));
    m_semantic->rows()->setRows(Rows::semanticThemeRows(model));
    m_semantic->setHint(model.connections()->connectionsSemanticThemes().size() > kThemeRowLimit ? tr("Refine search to see more themes.")
                                                                                  : QString());

    const bool entitiesOn = model.connections()->connectionsEntitiesAvailable();
    m_entities->setVisible(entitiesOn);
    m_claims->setVisible(entitiesOn);
    if (entitiesOn) {
        themeState(m_entities, model.connections()->connectionsEntities().size(), tr("Loading entities…"),
                   entitiesEmptyText(query, active, model.connections()->connectionsEntitiesState()));
        m_entities->rows()->setRows(Rows::entityRows(model));
        themeState(m_claims, model.connections()->connectionsClaims().size(), tr("Loading claims…"),
                   claimsEmptyText(query, active, model.connections()->connectionsEntitiesState()));
        m_claims->rows()->setRows(Rows::claimRows(model));
    }
    const bool contradictionsOn = model.connections()->connectionsContradictionsAvailable();
    m_contradictions->setVisible(contradictionsOn);
    if (contradictionsOn) {
        themeState(m_contradictions, model.connections()->connectionsContradictions().size(), tr("Loading contradictions…"),
                   contradictionsEmptyText(query, active, model.connections()->connectionsContradictionsState()));
        m_contradictions->rows()->setRows(Rows::contradictionRows(model));
    }

    m_sharedTopics->setBodyState(QString(), model.connections()->connectionsTopics().isEmpty()
                                                ? tr("Topics appear after you add two or more libraries.")
                                                : QString());
    m_sharedTopics->rows()->setRows(Rows::sharedTopicRows(model));
    m_notes->rows()->setRows(Rows::connectionNoteRows(model));
    refreshGaps();
    refreshTopics();
}

void KnowledgeConnectionsSidebar::refreshGaps()
{
    const QList<KnowledgeGapRow>& gaps = m_viewModel->gaps()->knowledgeGaps();
    m_gaps->setVisible(!gaps.isEmpty());
    if (gaps == m_shownGaps)
        return;
    m_shownGaps = gaps;
    while (QLayoutItem* item = m_gaps->extraLayout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const KnowledgeGapRow& gap : gaps)
        m_gaps->extraLayout()->addWidget(gapRow(gap));
}

void KnowledgeConnectionsSidebar::refreshTopics()
{
    const QList<KnowledgeTopicConfidenceRow>& topics = m_viewModel->gaps()->topicConfidenceRows();
    m_topics->setVisible(!topics.isEmpty());
    if (topics == m_shownTopics)
        return;
    m_shownTopics = topics;
    while (QLayoutItem* item = m_topics->extraLayout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const KnowledgeTopicConfidenceRow& row : topics)
        m_topics->extraLayout()->addWidget(topicRow(row));
}

QWidget* KnowledgeConnectionsSidebar::gapRow(const KnowledgeGapRow& gap)
{
    auto* row = new QWidget(m_gaps);
    row->setObjectName(QStringLiteral("gapRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    QFont queryFont = KavoFonts::caption(font());
    queryFont.setWeight(QFont::Medium);
    layout->addWidget(sidebarWrappedLabel(gap.query, queryFont, row));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(8);
    const QColor tertiary = withScaledAlpha(palette().color(QPalette::WindowText), 0.42);
    for (const QString& text : {gap.corpus, KnowledgeExplorerRules::knowledgeRelativeAgeLabel(
                                                gap.ts, QDateTime::currentDateTimeUtc())}) {
        if (text.isEmpty())
            continue;
        QLabel* label = sidebarWrappedLabel(text, KavoFonts::caption2(font()), row);
        setTextColor(label, tertiary);
        meta->addWidget(label);
    }
    meta->addStretch(1);
    layout->addLayout(meta);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* ask = sidebarSmallButton(tr("Ask Kavo"), row);
    QPushButton* add = sidebarSmallButton(tr("Add documents"), row);
    QPushButton* dismiss = sidebarSmallButton(tr("Dismiss"), row);
    connect(ask, &QPushButton::clicked, this,
            [this, query = gap.query] { askKavo(KnowledgeExplorerRules::knowledgeGapAskPrompt(query)); });
    connect(add, &QPushButton::clicked, this, [this, gap] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model, gap](CancelToken token) { return model->gaps()->openAddSheetForGap(token, gap); });
    });
    connect(dismiss, &QPushButton::clicked, this, [this, gap] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model, gap](CancelToken token) { return model->gaps()->dismissGap(token, gap); });
    });
    for (QPushButton* button : {ask, add, dismiss})
        actions->addWidget(button);
    actions->addStretch(1);
    layout->addLayout(actions);
    return row;
}

QWidget* KnowledgeConnectionsSidebar::topicRow(const KnowledgeTopicConfidenceRow& entry)
{
    auto* row = new QWidget(m_topics);
    row->setObjectName(QStringLiteral("topicRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    QFont topicFont = KavoFonts::caption(font());
    topicFont.setWeight(QFont::Medium);
    layout->addWidget(sidebarWrappedLabel(entry.topic, topicFont, row));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(8);
    QStringList parts{KnowledgeLibraryGaps::familiarityLabel(entry)};
    if (entry.answerCount >= 1)
        parts.append(KnowledgeExplorerRules::topicAnswerCountText(entry.answerCount));
    if (!entry.lastAnswered.isEmpty())
        parts.append(KnowledgeExplorerRules::knowledgeRelativeAgeLabel(entry.lastAnswered, QDateTime::currentDateTimeUtc()));
    const QColor tertiary = withScaledAlpha(palette().color(QPalette::WindowText), 0.42);
    for (const QString& part : parts) {
        QLabel* label = sidebarWrappedLabel(part, KavoFonts::caption2(font()), row);
        setTextColor(label, tertiary);
        meta->addWidget(label);
    }
    meta->addStretch(1);
    layout->addLayout(meta);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* ask = sidebarSmallButton(tr("Ask Kavo"), row);
    QPushButton* search = sidebarSmallButton(tr("Search"), row);
    connect(ask, &QPushButton::clicked, this,
            [this, topic = entry.topic] { askKavo(KnowledgeExplorerRules::knowledgeTopicStrengthenPrompt(topic)); });
    connect(search, &QPushButton::clicked, this, [this, topic = entry.topic] {
        if (m_viewModel)
            m_viewModel->searchKnowledgeForTopic(topic);
    });
    actions->addWidget(ask);
    actions->addWidget(search);
    actions->addStretch(1);
    layout->addLayout(actions);
    return row;
}

void KnowledgeConnectionsSidebar::chooseScope(bool all)
{
    if (m_viewModel)
        m_viewModel->connections()->setConnectionsScopeAll(all);
}

void KnowledgeConnectionsSidebar::activateEntity(qsizetype index)
{
    if (!m_viewModel || index < 0 || index >= m_viewModel->connections()->connectionsEntities().size())
        return;
    const std::optional<QString> key = knowledgeEntitySelectionKey(m_viewModel->connections()->connectionsEntities().at(index));
    if (!key)
        return;
    m_viewModel->connections()->selectConnectionsTheme(*key);
    m_viewModel->connections()->reloadConnections(*key);
}

void KnowledgeConnectionsSidebar::openEntityGraph(qsizetype index)
{
    if (!m_viewModel || index < 0 || index >= m_viewModel->connections()->connectionsEntities().size())
        return;
    const KnowledgeEntity entity = m_viewModel->connections()->connectionsEntities().at(index);
    if (m_viewModel->connections()->entityCorpusSlug(entity))
        m_viewModel->connections()->openEntityInGraph(entity);
}

void KnowledgeConnectionsSidebar::activateClaim(qsizetype index)
{
    if (!m_viewModel || index < 0 || index >= m_viewModel->connections()->connectionsClaims().size())
        return;
    const std::optional<QString> label = m_viewModel->connections()->connectionsClaims().at(index).entityDisplayLabel();
    if (!label)
        return;
    m_viewModel->connections()->selectConnectionsTheme(*label);
    m_viewModel->connections()->reloadConnections(*label);
}

void KnowledgeConnectionsSidebar::activateContradiction(qsizetype index)
{
    if (!m_viewModel || index < 0 || index >= m_viewModel->connections()->connectionsContradictions().size())
        return;
    const std::optional<QString> label =
        knowledgeContradictionEntityLabel(m_viewModel->connections()->connectionsContradictions().at(index));
    if (!label)
        return;
    m_viewModel->connections()->selectConnectionsTheme(*label);
    m_viewModel->connections()->reloadConnections(*label);
}

void KnowledgeConnectionsSidebar::activateConnectionNote(qsizetype index)
{
    if (!m_viewModel || index < 0 || index >= m_viewModel->connections()->connectionBullets().size())
        return;
    const std::optional<QString> slug = m_viewModel->connections()->connectionBullets().at(index).corpusSlug;
    if (!slug)
        return;
    if (m_handlers.onDismissAndOpenSynthesis) {
        m_handlers.onDismissAndOpenSynthesis(*slug);
        return;
    }
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    model->startOperation([model, folder = *slug](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->selectFolder(token, folder));
        model->setFolderExpanded(folder, true);
        const std::optional<QString> noDocument;
        if (model->selectedFolderIsEmpty())
            model->reader()->clearReader();
        else
            co_await token.task(model->reader()->openSynthesis(token, folder, noDocument, true, 0));
        co_await token.task(model->refreshFolderStatus(token, folder));
        co_await token.task(model->searchSetup()->checkStaleness(token, folder, false));
        co_await token.task(model->searchSetup()->refreshEmbeddingReindexStatus(token));
        model->search()->normalizeSearchScope();
        model->syncOutlineSelection();
        co_await token.task(model->reader()->openSynthesis(token, folder, noDocument, true, 0));
    });
}

void KnowledgeConnectionsSidebar::askKavo(const QString& prompt)
{
    if (m_handlers.onSelectWorkspaceMode)
        m_handlers.onSelectWorkspaceMode(MainWorkspaceMode::Chat);
    else if (m_handlers.commands && m_handlers.commands->onSelectWorkspaceMode)
        m_handlers.commands->onSelectWorkspaceMode(MainWorkspaceMode::Chat);
    if (m_handlers.commands && m_handlers.commands->onServiceSendText)
        m_handlers.commands->onServiceSendText(prompt);
}

bool KnowledgeConnectionsSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_search || watched == m_searchRow) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (clearButtonShown())
                m_viewModel->connections()->clearConnectionsSearch();
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void KnowledgeConnectionsSidebar::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    PaperTextFieldStyle::apply(m_search, theme);
    for (KnowledgeExplorerSection* section : {m_themes, m_semantic, m_entities, m_claims, m_contradictions, m_sharedTopics,
                                              m_notes, m_gaps, m_topics})
        section->setTheme(theme);
    const QColor secondary = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
    setTextColor(m_scopeLabel, secondary);
    m_clear->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), secondary));
    // Gap and topic rows colour their lines when built: build them again in the new inks.
    m_shownGaps.clear();
    m_shownTopics.clear();
    if (m_viewModel) {
        refreshGaps();
        refreshTopics();
    }
}
