#include "knowledge/KnowledgeGraphExplorerSidebar.h"
#include "knowledge/KnowledgeLibraryGraph.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

struct GraphSidebarLayer
{
    QString value;
    QString title;
};

QList<GraphSidebarLayer> graphSidebarLayers(const QString& current)
{
    QList<GraphSidebarLayer> layers = {{QStringLiteral("concept"), KnowledgeGraphExplorerSidebar::tr("Concepts")},
                                       {QStringLiteral("similarity"), KnowledgeGraphExplorerSidebar::tr("Related")}};
    // The model puts the graph on the entity layer itself; the picker only lets the user leave it.
    if (current == u"entity")
        layers.append({QStringLiteral("entity"), KnowledgeGraphExplorerSidebar::tr("Entity")});
    return layers;
}

QLabel* graphSidebarLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QString graphSidebarPlural(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

const QString kGraphSidebarSetupText =
    QStringLiteral("The graph appears after your library finishes setting up, or click Refresh.");

// Runs one edge request and reports its end to the sidebar, if it is still there.
QCoro::Task<> runGraphSidebarEdgeRequest(CancelToken token, QPointer<KnowledgeLibraryViewModel> model,
                                         QString edgeID, bool confirm, std::function<void()> finished)
{
    if (model) {
        if (confirm)
            co_await token.task(model->graph()->confirmGraphEdge(token, edgeID));
        else
            co_await token.task(model->graph()->rejectGraphEdge(token, edgeID));
    }
    finished();
}

} // namespace

KnowledgeGraphExplorerSidebar::KnowledgeGraphExplorerSidebar(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    m_divider = divider;
    setTextColor(m_divider, ThemeLookup::currentTheme().surface.separator);
    column->addWidget(m_divider);
    if (viewModel) {
        m_lastLayer = viewModel->graph()->graphLayer();
        m_lastShowAll = viewModel->graph()->showAllGraphPending();
        connect(viewModel, &KnowledgeLibraryViewModel::graphChanged, this, &KnowledgeGraphExplorerSidebar::reactToModelChanges);
        connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeGraphExplorerSidebar::rebuild);
    }
    rebuild();
}

QString KnowledgeGraphExplorerSidebar::countLine(const KnowledgeGraphStats& stats)
{
    QString line = graphSidebarPlural(stats.active, tr("link"), tr("links")) + QStringLiteral(" · ")
                   + QString::number(stats.suggested) + tr(" to review · ")
                   + graphSidebarPlural(stats.embeddedChunks, tr("excerpt"), tr("excerpts")) + tr(" indexed");
    if (stats.conceptActive >= 1)
        line += QStringLiteral(" · ") + graphSidebarPlural(stats.conceptActive, tr("concept"), tr("concepts"));
    return line;
}

QString KnowledgeGraphExplorerSidebar::emptyTitle(const std::optional<KnowledgeGraphStats>& stats)
{
    return stats && stats->suggested == 0 ? tr("No links need review") : tr("No suggestions here");
}

QString KnowledgeGraphExplorerSidebar::emptyDescription(const std::optional<KnowledgeGraphStats>& stats,
                                                        const QString& layer)
{
    if (!stats)
        return kGraphSidebarSetupText;
    if (layer == u"concept") {
        if (stats->conceptActive >= 1)
            return QStringLiteral("Concept links live in the graph pane. Click a node or pick a neighbor below.");
        if (stats->suggested >= 1)
            return QStringLiteral("Switch to Related to review %1 suggested related links.").arg(stats->suggested);
    } else if (stats->active >= 1) {
        return QStringLiteral("Open a node in the graph to explore %1 active related links.").arg(stats->active);
    }
    return kGraphSidebarSetupText;
}

QString KnowledgeGraphExplorerSidebar::dismissAllMessage(qint64 pending, const std::optional<QString>& folderLabel)
{
    const QString tail = QStringLiteral("Rebuild can propose new ones; rejected pairs stay blocked.");
    if (folderLabel)
        return QStringLiteral("Dismiss %1 pending suggestions for “%2”? ").arg(pending).arg(*folderLabel) + tail;
    return QStringLiteral("Dismiss %1 pending suggestions? ").arg(pending) + tail;
}

void KnowledgeGraphExplorerSidebar::reactToModelChanges()
{
    if (!m_viewModel)
        return;
    const QString layer = m_viewModel->graph()->graphLayer();
    const bool showAll = m_viewModel->graph()->showAllGraphPending();
    if (layer != m_lastLayer) {
        m_lastLayer = layer;
        if (layer != u"entity") {
            m_viewModel->graph()->setGraphFocusNodeId(QString());
            m_viewModel->graph()->setGraphSubgraphNote(QString());
        }
        m_viewModel->startOperation([model = m_viewModel](CancelToken token) { return model->loadGraph(token); });
    }
    if (showAll != m_lastShowAll) {
        m_lastShowAll = showAll;
        if (const std::optional<QString> slug = m_viewModel->graphCorpusSlug()) {
            const QString focus = m_viewModel->focusNodeIdForFolder(*slug);
            const quint64 requestID = m_viewModel->graph()->graphLoadRequestID();
            m_viewModel->startOperation([model = m_viewModel, slug = *slug, focus, requestID](CancelToken token) {
                return model->graph()->loadGraphSuggestions(token, slug, focus, requestID);
            });
        }
    }
    rebuild();
}

void KnowledgeGraphExplorerSidebar::rebuild()
{
    if (!m_viewModel || m_rebuilding)
        return;
    m_rebuilding = true;
    // The old parts may hold the button whose click got us here: they go once it returns.
    for (QWidget* old : {m_header, m_list}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(8);
    buildHeader(header);
    column->insertWidget(0, m_header);

    const bool loading = m_viewModel->graph()->isGraphBulkBusy() && m_viewModel->graph()->graphSuggestionRows().isEmpty()
                         && m_viewModel->graph()->graphNeighborRows().isEmpty();
    if (loading) {
        m_list = new QWidget(this);
        auto* centred = new QVBoxLayout(m_list);
        centred->addStretch(1);
        auto* spinner = new InlineSpinner(m_list);
        centred->addWidget(spinner, 0, Qt::AlignHCenter);
        centred->addWidget(graphSidebarLabel(tr("Loading graph…"), KavoFonts::caption(font()), m_list), 0, Qt::AlignHCenter);
        centred->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(scroll);
        auto* list = new QVBoxLayout(content);
        list->setContentsMargins(12, 8, 12, 8);
        list->setSpacing(8);
        buildList(list);
        list->addStretch(1);
        scroll->setWidget(content);
        m_list = scroll;
    }
    column->addWidget(m_list, 1);
    m_rebuilding = false;
}

void KnowledgeGraphExplorerSidebar::buildHeader(QVBoxLayout* header)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const std::optional<QString> slug = m_viewModel->graphCorpusSlug();
    m_layers = nullptr;
    m_refresh = m_approve = m_dismissAll = nullptr;
    if (!slug) {
        QLabel* none = graphSidebarLabel(tr("Select a library to view its graph."), KavoFonts::caption(font()), m_header);
        setTextColor(none, theme.ink.secondary);
        header->addWidget(none);
        return;
    }
    header->addWidget(graphSidebarLabel(m_viewModel->folderLabel(slug), KavoFonts::caption(font(), true), m_header));
    if (const std::optional<KnowledgeGraphStats> stats = m_viewModel->graph()->graphStats()) {
        QLabel* counts = graphSidebarLabel(countLine(*stats), KavoFonts::caption2(font()), m_header);
        setTextColor(counts, theme.ink.secondary);
        header->addWidget(counts);
        if (stats->capHit) {
            const QColor orange = KavoSystemColors::orange(ThemeLookup::currentAppearance());
            auto* warning = new QWidget(m_header);
            auto* row = new QHBoxLayout(warning);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            auto* icon = new QLabel(warning);
            icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), orange, 11, devicePixelRatioF()));
            QLabel* text = graphSidebarLabel(tr("Large library — graph may be partial."), KavoFonts::caption2(font()), warning);
            setTextColor(text, orange);
            row->addWidget(icon);
            row->addWidget(text, 1);
            header->addWidget(warning);
        }
    }

    m_layers = new QTabBar(m_header);
    m_layers->setAccessibleName(tr("Graph layer"));
    m_layers->setDrawBase(false);
    m_layers->setExpanding(true);
    m_layers->setFont(KavoFonts::caption(font()));
    const QList<GraphSidebarLayer> layers = graphSidebarLayers(m_viewModel->graph()->graphLayer());
    for (const GraphSidebarLayer& layer : layers) {
        const int index = m_layers->addTab(layer.title);
        m_layers->setTabData(index, layer.value);
        if (layer.value == m_viewModel->graph()->graphLayer())
            m_layers->setCurrentIndex(index);
    }
    connect(m_layers, &QTabBar::currentChanged, this, &KnowledgeGraphExplorerSidebar::chooseLayer);
    header->addWidget(m_layers);

    const bool bulkBusy = m_viewModel->graph()->isGraphBulkBusy();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_refresh = new QPushButton(tr("Refresh"), m_header);
    m_refresh->setToolTip(tr("Rebuild related links and refresh indexed excerpts."));
    m_refresh->setEnabled(!bulkBusy && !m_viewModel->graph()->isGraphReindexing());
    m_approve = new QPushButton(tr("Approve high-confidence"), m_header);
    m_approve->setEnabled(!bulkBusy);
    for (QPushButton* button : {m_refresh, m_approve}) {
        button->setFont(KavoFonts::caption(font()));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    header->addLayout(buttons);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(m_refresh, &QPushButton::clicked, this, [model] {
        if (model)
            model->startOperation([model](CancelToken token) {
                return model->graph()->refreshGraphSuggestions(token, tr("Refreshing suggestions…"), tr("Could not refresh suggestions."));
            });
    });
    connect(m_approve, &QPushButton::clicked, this, [model] {
        if (model)
            model->startOperation([model](CancelToken token) { return model->graph()->promoteGraphSuggestions(token); });
    });

    m_dismissAll = new QPushButton(tr("Dismiss all pending…"), m_header);
    m_dismissAll->setFont(KavoFonts::caption(font()));
    setTextColor(m_dismissAll, KavoSystemColors::red(ThemeLookup::currentAppearance()));
    m_dismissAll->setEnabled(!bulkBusy && m_viewModel->graph()->graphPendingCount() != 0);
    connect(m_dismissAll, &QPushButton::clicked, this, &KnowledgeGraphExplorerSidebar::askDismissAll);
    header->addWidget(m_dismissAll, 0, Qt::AlignLeft);

    if (bulkBusy || m_viewModel->graph()->isGraphReindexing())
        header->addWidget(new InlineSpinner(m_header), 0, Qt::AlignLeft);

    const QString hint = m_viewModel->graph()->graphGitNexusHint();
    const QString relPath = m_viewModel->graph()->graphSelectedRelPath();
    if (!hint.isEmpty() || !relPath.isEmpty()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        if (!relPath.isEmpty()) {
            QFont mono = KavoFonts::caption2(font());
            mono.setStyleHint(QFont::Monospace);
            mono.setFamily(QStringLiteral("monospace"));
            QLabel* path = graphSidebarLabel(relPath, mono, m_header);
            path->setWordWrap(false);
            setTextColor(path, withScaledAlpha(theme.ink.secondary, 0.7));
            block->addWidget(path);
        }
        QLabel* hintLabel = graphSidebarLabel(hint, KavoFonts::caption2(font()), m_header);
        setTextColor(hintLabel, theme.ink.secondary);
        block->addWidget(hintLabel);
        auto* copy = new QPushButton(tr("Copy GitNexus query"), m_header);
        copy->setFont(KavoFonts::caption2(font()));
        connect(copy, &QPushButton::clicked, this, [model] {
            if (model)
                model->graph()->copyGraphGitNexusHint();
        });
        block->addWidget(copy, 0, Qt::AlignLeft);
        header->addLayout(block);
    }
}

void KnowledgeGraphExplorerSidebar::buildList(QVBoxLayout* list)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QWidget* owner = list->parentWidget();
    const QFont caption = KavoFonts::caption(font());
    const QFont caption2 = KavoFonts::caption2(font());
    QFont sectionFont = caption;
    sectionFont.setBold(true);

    const QList<KnowledgeGraphNeighborRow> neighbors = m_viewModel->graph()->graphNeighborRows();
    if (!neighbors.isEmpty()) {
        QLabel* title = graphSidebarLabel(tr("Neighbors"), sectionFont, owner);
        setTextColor(title, theme.ink.secondary);
        list->addWidget(title);
        for (const KnowledgeGraphNeighborRow& row : neighbors) {
            auto* button = new QPushButton(owner);
            button->setFlat(true);
            button->setAccessibleName(row.title);
            auto* stack = new QVBoxLayout(button);
            stack->setContentsMargins(4, 2, 4, 2);
            stack->setSpacing(2);
            QFont medium = caption;
            medium.setWeight(QFont::Medium);
            stack->addWidget(graphSidebarLabel(row.title, medium, button));
            auto* badges = new QHBoxLayout;
            badges->setSpacing(6);
            if (row.status == u"suggested") {
                QLabel* review = graphSidebarLabel(tr("Review"), caption2, button);
                review->setWordWrap(false);
                review->setContentsMargins(4, 0, 4, 0);
                review->setObjectName(QStringLiteral("graphReviewCapsule"));
                review->setStyleSheet(QStringLiteral("#graphReviewCapsule { background: %1; border-radius: 6px; }")
                                          .arg(withAlpha(KavoSystemColors::orange(ThemeLookup::currentAppearance()), 0.2)
                                                   .name(QColor::HexArgb)));
                badges->addWidget(review);
            }
            if (row.confidence) {
                QLabel* confidence = graphSidebarLabel(QString::number(*row.confidence, 'f', 2), caption2, button);
                setTextColor(confidence, theme.ink.secondary);
                badges->addWidget(confidence);
            }
            badges->addStretch(1);
            stack->addLayout(badges);
            button->setMinimumHeight(stack->sizeHint().height());
            for (QLabel* label : button->findChildren<QLabel*>())
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QString neighborID = row.neighborId;
            connect(button, &QPushButton::clicked, this, [this, neighborID] { focusNode(neighborID); });
            list->addWidget(button);
        }
    }

    auto* toggle = new QCheckBox(tr("Show all pending (%1)").arg(m_viewModel->graph()->graphPendingCount()), owner);
    toggle->setFont(caption);
    toggle->setChecked(m_viewModel->graph()->showAllGraphPending());
    connect(toggle, &QCheckBox::toggled, this, [model = m_viewModel](bool on) {
        if (model)
            model->graph()->setShowAllGraphPending(on);
    });
    list->addWidget(toggle);

    const QList<KnowledgeGraphSuggestionRow> suggestions = m_viewModel->graph()->graphSuggestionRows();
    if (suggestions.isEmpty()) {
        auto* icon = new QLabel(owner);
        icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("point.3.connected.trianglepath.dotted"), withScaledAlpha(theme.ink.secondary, 0.7),
                                           28, devicePixelRatioF()));
        list->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel* title = graphSidebarLabel(emptyTitle(m_viewModel->graph()->graphStats()), sectionFont, owner);
        title->setAlignment(Qt::AlignHCenter);
        list->addWidget(title);
        QLabel* description =
            graphSidebarLabel(emptyDescription(m_viewModel->graph()->graphStats(), m_viewModel->graph()->graphLayer()), caption, owner);
        description->setAlignment(Qt::AlignHCenter);
        setTextColor(description, theme.ink.secondary);
        list->addWidget(description);
        return;
    }
    QLabel* section = graphSidebarLabel(m_viewModel->graph()->showAllGraphPending() ? tr("All pending links") : tr("Review for focus"),
                                        sectionFont, owner);
    setTextColor(section, theme.ink.secondary);
    list->addWidget(section);
    for (const KnowledgeGraphSuggestionRow& row : suggestions) {
        auto* pair = new QPushButton(owner);
        pair->setFlat(true);
        auto* stack = new QVBoxLayout(pair);
        stack->setContentsMargins(4, 2, 4, 2);
        stack->setSpacing(2);
        stack->addWidget(graphSidebarLabel(row.srcLabel + QStringLiteral(" ↔ ") + row.dstLabel, caption, pair));
        if (row.confidence) {
            QLabel* similarity =
                graphSidebarLabel(tr("Similarity ") + QString::number(*row.confidence, 'f', 2), caption2, pair);
            setTextColor(similarity, theme.ink.secondary);
            stack->addWidget(similarity);
        }
        pair->setMinimumHeight(stack->sizeHint().height());
        for (QLabel* label : pair->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString other = row.otherNodeId;
        connect(pair, &QPushButton::clicked, this, [this, other] {
            if (!other.isEmpty())
                focusNode(other);
        });
        list->addWidget(pair);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto* dismiss = new QPushButton(tr("Dismiss"), owner);
        setTextColor(dismiss, KavoSystemColors::red(ThemeLookup::currentAppearance()));
        auto* confirm = new QPushButton(tr("Confirm"), owner);
        const bool running = m_edgesInFlight.contains(row.id);
        for (QPushButton* button : {dismiss, confirm}) {
            button->setFont(caption2);
            button->setEnabled(!running);
            actions->addWidget(button);
        }
        actions->addStretch(1);
        const QString edgeID = row.id;
        connect(dismiss, &QPushButton::clicked, this, [this, edgeID] { startEdgeRequest(edgeID, false); });
        connect(confirm, &QPushButton::clicked, this, [this, edgeID] { startEdgeRequest(edgeID, true); });
        list->addLayout(actions);
    }
}

void KnowledgeGraphExplorerSidebar::chooseLayer(int index)
{
    if (!m_viewModel || !m_layers || index < 0)
        return;
    const QString layer = m_layers->tabData(index).toString();
    if (!layer.isEmpty() && layer != m_viewModel->graph()->graphLayer())
        m_viewModel->graph()->setGraphLayer(layer);
}

void KnowledgeGraphExplorerSidebar::askDismissAll()
{
    if (!m_viewModel || m_confirm)
        return;
    const std::optional<QString> slug = m_viewModel->graphCorpusSlug();
    const std::optional<QString> label = slug ? std::optional<QString>(m_viewModel->folderLabel(slug)) : std::nullopt;
    m_confirm = new QMessageBox(QMessageBox::Warning, tr("Dismiss all pending suggestions?"),
                                dismissAllMessage(m_viewModel->graph()->graphPendingCount(), label), QMessageBox::NoButton, this);
    QPushButton* dismissAll = m_confirm->addButton(tr("Dismiss all pending"), QMessageBox::DestructiveRole);
    m_confirm->addButton(QMessageBox::Cancel);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(dismissAll, &QPushButton::clicked, this, [model = m_viewModel] {
        if (model)
            model->startOperation([model](CancelToken token) { return model->graph()->dismissAllGraphSuggestions(token); });
    });
    m_confirm->open();
}

void KnowledgeGraphExplorerSidebar::startEdgeRequest(const QString& edgeID, bool confirm)
{
    // A second click while the first request runs would send the same change twice.
    if (!m_viewModel || m_edgesInFlight.contains(edgeID))
        return;
    m_edgesInFlight.insert(edgeID);
    QPointer<KnowledgeGraphExplorerSidebar> self = this;
    std::function<void()> finished = [self, edgeID] {
        if (self)
            self->finishEdgeRequest(edgeID);
    };
    m_viewModel->startOperation([model = m_viewModel, edgeID, confirm, finished](CancelToken token) {
        return runGraphSidebarEdgeRequest(token, model, edgeID, confirm, finished);
    });
    rebuild();
}

void KnowledgeGraphExplorerSidebar::finishEdgeRequest(const QString& edgeID)
{
    m_edgesInFlight.remove(edgeID);
    rebuild();
}

void KnowledgeGraphExplorerSidebar::focusNode(const QString& nodeID)
{
    if (m_viewModel)
        m_viewModel->startOperation([model = m_viewModel, nodeID](CancelToken token) { return model->graph()->focusGraphNode(token, nodeID); });
}
