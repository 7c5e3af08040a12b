#include "knowledge/KnowledgeLibraryWindow.h"

#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryInspector.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeWorkspaceSession.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QSplitter>

KnowledgeLibraryWindow::KnowledgeLibraryWindow(KnowledgeLibraryViewModel* viewModel, KnowledgeWorkspaceSession* session,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_viewModel(viewModel)
    , m_session(session)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_navigator(new KnowledgeCorpusNavigatorColumn(viewModel, session, m_splitter))
    , m_main(new KnowledgeLibraryView(viewModel, KnowledgeLibraryLayout::workspaceMain, session, m_splitter))
    , m_inspector(new KnowledgeLibraryInspector(viewModel, 5, m_splitter))
{
    setWindowTitle(tr("Knowledge Library"));
    setMinimumSize(720, 480);
    resize(1100, 720);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_navigator);
    m_splitter->addWidget(m_main);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({280, 600, 240});
    m_inspector->setMinimumWidth(200);
    QPointer<KnowledgeLibraryViewModel> model = viewModel;
    connect(m_inspector, &KnowledgeLibraryInspector::showGraphRequested, this, [model] {
        if (model)
            model->setPendingGraphExplorerPresentation(true);
    });
    connect(m_inspector, &KnowledgeLibraryInspector::exploreConnectionsRequested, this, [model] {
        if (model)
            model->connections()->setPendingConnectionsExplorerPresentation(true);
    });
    connect(m_inspector, &KnowledgeLibraryInspector::pageSelected, this, [model](qint64 page) {
        if (model)
            model->reader()->goToReaderPage(page);
    });
    connect(m_inspector, &KnowledgeLibraryInspector::hitActivated, this, [model](const KnowledgeSearchHitRow& hit) {
        if (model)
            model->search()->requestSearchHit(hit);
    });
    // A newer selection's load overtakes an older one inside the model.
    m_inspector->setRelatedLoader([model](const QString&) {
        if (model)
            model->startOperation([model](CancelToken token) { return model->connections()->loadRelatedDocuments(token); });
    });
    m_splitter->setChildrenCollapsible(false);
    m_navigator->setMinimumWidth(240);
    // On its own the window paints the canvas the main window would paint behind the columns.
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    });
    layout->addWidget(m_splitter);
}

void KnowledgeLibraryWindow::setForeground(bool foreground)
{
    if (m_viewModel)
        m_viewModel->setWorkspaceForeground(foreground);
    if (m_session)
        m_session->setKnowledgeWorkspaceForeground(foreground);
}

void KnowledgeLibraryWindow::showEvent(QShowEvent* event)
{
    setForeground(true);
    QWidget::showEvent(event);
}

void KnowledgeLibraryWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        setForeground(false);
}

KnowledgeLibraryWindow* showKnowledgeLibraryWindow(KnowledgeLibraryViewModel* viewModel, KnowledgeWorkspaceSession* session)
{
    static QPointer<KnowledgeLibraryWindow> shown;
    if (!shown || shown->mainArea()->viewModel() != viewModel) {
        if (shown)
            shown->deleteLater();
        shown = new KnowledgeLibraryWindow(viewModel, session);
        shown->setAttribute(Qt::WA_DeleteOnClose);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}
