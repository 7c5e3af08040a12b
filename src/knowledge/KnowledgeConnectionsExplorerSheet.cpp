#include "knowledge/KnowledgeConnectionsExplorerSheet.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeConnectionsSidebar.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSheetPalette.h"
#include "knowledge/KnowledgeThemeDocumentsColumn.h"
#include "knowledge/KnowledgeThemeExcerptPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

KnowledgeConnectionsExplorerSheet::KnowledgeConnectionsExplorerSheet(KnowledgeLibraryViewModel* viewModel,
                                                                     KnowledgeExplorerHandlers handlers, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
    , m_scopeAllSeen(viewModel->connections()->connectionsScopeAll())
{
    setWindowTitle(tr("Explore connections"));
    setMinimumSize(minimumFrame());
    setMaximumSize(maximumFrame());
    resize(idealFrame());
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    m_done = new QPushButton(tr("Done"), this);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    toolbar->addWidget(m_done);
    toolbar->addStretch(1);
    auto* title = new QLabel(tr("Explore connections"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    toolbar->addWidget(title);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new KnowledgeConnectionsSidebar(viewModel, handlers, m_splitter);
    m_sidebar->setMinimumWidth(260);
    m_sidebar->setMaximumWidth(380);
    m_documents = new KnowledgeThemeDocumentsColumn(viewModel, m_splitter);
    m_documents->setMinimumWidth(240);
    m_documents->setMaximumWidth(400);
    m_excerptScroll = new QScrollArea(m_splitter);
    m_excerptScroll->setFrameShape(QFrame::NoFrame);
    m_excerptScroll->setWidgetResizable(true);
    m_excerptScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_excerpt = new KnowledgeThemeExcerptPane(viewModel, handlers.onDismissAndOpenSource);
    m_excerptScroll->setWidget(m_excerpt);
    m_excerptScroll->setMinimumWidth(320);
    m_excerptScroll->setMaximumWidth(520);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_documents);
    m_splitter->addWidget(m_excerptScroll);
    m_splitter->setSizes({300, 300, 400});
    layout->addWidget(m_splitter, 1);

    connect(viewModel, &KnowledgeLibraryViewModel::connectionsChanged, this, &KnowledgeConnectionsExplorerSheet::followScope);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

void KnowledgeConnectionsExplorerSheet::setTheme(const KavoTheme& theme)
{
    applyKnowledgeSheetPalette(this, theme);
    m_sidebar->setTheme(theme);
    m_documents->setTheme(theme);
    m_excerpt->setTheme(theme);
}

void KnowledgeConnectionsExplorerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    if (!model)
        return;
    m_hasAppeared = true;
    m_scopeAllSeen = model->connections()->connectionsScopeAll();
    m_appearTask.start([model](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> noTopic;
        co_await token.task(model->connections()->loadConnections(token, noTopic, false));
        co_await token.task(model->gaps()->loadKnowledgeGaps(token));
    });
}

void KnowledgeConnectionsExplorerSheet::hideEvent(QHideEvent* event)
{
    m_appearTask.cancel();
    QDialog::hideEvent(event);
}

// A scope switch while the sheet shows starts the lists over for the new scope.
void KnowledgeConnectionsExplorerSheet::followScope()
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    if (!model || model->connections()->connectionsScopeAll() == m_scopeAllSeen)
        return;
    m_scopeAllSeen = model->connections()->connectionsScopeAll();
    if (!m_hasAppeared || !isVisible())
        return;
    model->connections()->resetConnectionsSelection();
    model->connections()->resetConnectionsResults();
    model->connections()->markConnectionsSidebarNotLoaded();
    model->startOperation([model](CancelToken token) {
        const std::optional<QString> noTopic;
        return model->connections()->loadConnections(token, noTopic, false);
    });
}
