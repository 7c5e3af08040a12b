#include "knowledge/KnowledgeGraphColumns.h"
#include "knowledge/KnowledgeLibraryGraph.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeExplorerRules.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderText.h"
#include "knowledge/VaultSubgraphGraphView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

KnowledgeGraphCanvasColumn::KnowledgeGraphCanvasColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_status = new QLabel(this);
    m_status->setFont(KavoFonts::caption(font()));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_status);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    m_loading = new KnowledgeLibraryStateView({{}, KnowledgeExplorerRules::graphLoadingText(), {}, {}, true}, m_stack);
    m_canvas = new VaultSubgraphGraphView(m_stack);
    m_empty = new KnowledgeLibraryStateView({QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral(" "),
                                             QStringLiteral(" "), {}, false},
                                            m_stack);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_canvas);
    m_stack->addWidget(m_empty);
    connect(viewModel, &KnowledgeLibraryViewModel::graphChanged, this, &KnowledgeGraphCanvasColumn::refresh);
    refresh();
}

void KnowledgeGraphCanvasColumn::selectNode(const QString& nodeID)
{
    if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
        model->startOperation([model, nodeID](CancelToken token) { return model->graph()->focusGraphNode(token, nodeID); });
}

void KnowledgeGraphCanvasColumn::refresh()
{
    if (!m_viewModel)
        return;
    const QString& status = m_viewModel->graph()->graphStatusMessage();
    const bool loading = status == KnowledgeExplorerRules::graphLoadingText();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty() && !loading);
    if (loading) {
        m_state = State::loading;
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (!m_viewModel->graph()->graphSubgraphBase64().isEmpty()) {
        m_state = State::canvas;
        QPointer<KnowledgeGraphCanvasColumn> column = this;
        m_canvas->update(m_viewModel->graph()->graphSubgraphBase64(), m_viewModel->graph()->graphFocusNodeId(), [column](const QString& id) {
            if (column)
                column->selectNode(id);
        });
        m_stack->setCurrentWidget(m_canvas);
        return;
    }
    m_state = State::empty;
    const KnowledgeExplorerRules::GraphEmptyState empty =
        KnowledgeExplorerRules::graphCanvasEmptyState(m_viewModel->graph()->graphLayer(), m_viewModel->graph()->graphSubgraphNote());
    m_empty->setLabel(empty.title);
    m_empty->setDescription(empty.description);
    m_stack->setCurrentWidget(m_empty);
}

void KnowledgeGraphCanvasColumn::setTheme(const KavoTheme& theme)
{
    setTextColor(m_status, withScaledAlpha(palette().color(QPalette::WindowText), 0.62));
    m_loading->setTheme(theme);
    m_empty->setTheme(theme);
    m_canvas->setTheme(theme);
}

KnowledgeGraphPassageColumn::KnowledgeGraphPassageColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_loading = new QWidget(m_stack);
    auto* loading = new QHBoxLayout(m_loading);
    loading->addStretch(1);
    loading->setSpacing(8);
    loading->addWidget(new InlineSpinner(m_loading));
    m_loadingText = new QLabel(tr("Loading excerpt…"), m_loading);
    m_loadingText->setFont(KavoFonts::caption(font()));
    loading->addWidget(m_loadingText);
    loading->addStretch(1);

    m_error = new KnowledgeLibraryStateView(
        {QStringLiteral("doc.text.magnifyingglass"), tr("Excerpt unavailable"), QStringLiteral(" "), {}, false}, m_stack);

    m_excerpt = new QWidget(m_stack);
    auto* excerpt = new QVBoxLayout(m_excerpt);
    excerpt->setContentsMargins(0, 0, 0, 0);
    excerpt->setSpacing(0);
    m_heading = new QLabel(m_excerpt);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_heading->setFont(headline);
    m_heading->setWordWrap(true);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setContentsMargins(16, 12, 16, 4);
    excerpt->addWidget(m_heading);
    m_text = new QTextBrowser(m_excerpt);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setOpenLinks(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->document()->setDocumentMargin(16);
    excerpt->addWidget(m_text, 1);
    m_footer = new QLabel(tr("Indexed excerpt from your library on this device."), m_excerpt);
    m_footer->setFont(KavoFonts::caption2(font()));
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(16, 4, 16, 8);
    excerpt->addWidget(m_footer);

    m_unavailable = new KnowledgeLibraryStateView({QStringLiteral("doc.text.magnifyingglass"), tr("Excerpt unavailable"),
                                                   tr("Excerpt not available for this node."), {}, false},
                                                  m_stack);
    m_selectNode = new KnowledgeLibraryStateView({QStringLiteral("hand.tap"), tr("Select a node"),
                                                  tr("Click a graph node to read its indexed excerpt here."), {}, false},
                                                 m_stack);
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_error), m_excerpt, static_cast<QWidget*>(m_unavailable),
                          static_cast<QWidget*>(m_selectNode)})
        m_stack->addWidget(page);
    m_secondary = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
    connect(viewModel, &KnowledgeLibraryViewModel::graphChanged, this, &KnowledgeGraphPassageColumn::refresh);
    refresh();
}

void KnowledgeGraphPassageColumn::refresh()
{
    if (!m_viewModel)
        return;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    if (model.graph()->isGraphPassageLoading()) {
        m_state = State::loading;
        m_stack->setCurrentWidget(m_loading);
    } else if (!model.graph()->graphPassageError().isEmpty()) {
        m_state = State::error;
        m_error->setDescription(model.graph()->graphPassageError());
        m_stack->setCurrentWidget(m_error);
    } else if (!model.graph()->graphPassageText().isEmpty()) {
        m_state = State::excerpt;
        m_heading->setText(KnowledgeExplorerRules::graphPassageHeading(model.graph()->graphPassageTitle()));
        m_text->document()->clear();
        QTextCursor cursor(m_text->document());
        cursor.insertFragment(KnowledgeReaderText::attributed(model.graph()->graphPassageText(), m_secondary));
        m_stack->setCurrentWidget(m_excerpt);
    } else if (!model.graph()->graphPassageNodeId().trimmed().isEmpty()) {
        m_state = State::unavailable;
        m_stack->setCurrentWidget(m_unavailable);
    } else {
        m_state = State::selectNode;
        m_stack->setCurrentWidget(m_selectNode);
    }
}

void KnowledgeGraphPassageColumn::setTheme(const KavoTheme& theme)
{
    m_secondary = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
    setTextColor(m_loadingText, m_secondary);
    setTextColor(m_footer, withScaledAlpha(palette().color(QPalette::WindowText), 0.42));
    for (KnowledgeLibraryStateView* state : {m_error, m_unavailable, m_selectNode})
        state->setTheme(theme);
    refresh();
}
