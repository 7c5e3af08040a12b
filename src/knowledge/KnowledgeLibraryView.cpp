#include "knowledge/KnowledgeLibraryView.h"

#include "app/AppCommands.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendState.h"
#include "design/KavoLayout.h"
#include "design/PaperSurfaceRole.h"
#include "design/ThemeLookup.h"
#include "design/WorkspaceCanvasSurface.h"
#include "design/WorkspaceCardChrome.h"
#include "design/WorkspaceColumnSurface.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "knowledge/KnowledgeAddDocumentsSheet.h"
#include "knowledge/KnowledgeConnectionsExplorerSheet.h"
#include "knowledge/KnowledgeGraphExpandedSheet.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryDialogs.h"
#include "knowledge/KnowledgeLibraryDropBox.h"
#include "knowledge/KnowledgeLibraryFolderWorkspace.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLibraryOnboardingView.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySheets.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

KnowledgeLibraryView::KnowledgeLibraryView(KnowledgeLibraryViewModel* viewModel, KnowledgeLibraryLayout layout,
                                           KnowledgeWorkspaceSession* session, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_layout(layout)
    , m_session(session)
    , m_dialogs(new KnowledgeLibraryDialogs(viewModel, this))
{
    setAcceptDrops(true);
    if (layout == KnowledgeLibraryLayout::workspaceMain)
        buildMainArea();
    else
        buildNavigatorColumn();
    if (session) {
        connect(session, &KnowledgeWorkspaceSession::isKnowledgeWorkspaceForegroundChanged, this,
                &KnowledgeLibraryView::startLibraryIfNeeded);
        // The session remembers the folder the library shows, on changes only.
        connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, [this] {
            if (m_session && m_viewModel)
                m_session->setSelectedCorpusSlug(m_viewModel->selectedSlug());
        });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
}

KnowledgeLibraryViewModel* KnowledgeLibraryView::viewModel() const
{
    return m_viewModel;
}

QDialog* KnowledgeLibraryView::presentedSheet() const
{
    return m_sheet;
}

void KnowledgeLibraryView::buildMainArea()
{
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_mainLayout->addWidget(m_stack);

    m_onboarding = new KnowledgeLibraryOnboardingView(m_stack);
    connect(m_onboarding, &KnowledgeLibraryOnboardingView::addDocumentsRequested, this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->presentAddSheet(std::nullopt);
    });
    m_loading = new KnowledgeLibraryStateView({{}, {}, {}, {}, true}, m_stack);
    m_placeholder = new KnowledgeLibraryStateView(
        {QStringLiteral("books.vertical"), tr("Select a folder"),
         tr("Choose a folder to browse its documents, search, or open the concept graph."), {}, false},
        m_stack);
    m_failure = new KnowledgeLibraryStateView(
        {QStringLiteral("exclamationmark.triangle"), tr("Could not load library"), {}, tr("Try again"), false}, m_stack);
    connect(m_failure, &KnowledgeLibraryStateView::buttonClicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->bootstrap(token); });
    });
    m_folderContainer = new QWidget(m_stack);
    auto* folderLayout = new QVBoxLayout(m_folderContainer);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folderWorkspace = new KnowledgeLibraryFolderWorkspace(m_viewModel, m_folderContainer);
    folderLayout->addWidget(m_folderWorkspace);
    for (QWidget* page : {static_cast<QWidget*>(m_onboarding), static_cast<QWidget*>(m_folderContainer),
                          static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_placeholder),
                          static_cast<QWidget*>(m_failure)})
        m_stack->addWidget(page);

    connect(m_folderWorkspace, &KnowledgeLibraryFolderWorkspace::reimportFolderRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askReimportFolder);
    connect(m_folderWorkspace, &KnowledgeLibraryFolderWorkspace::renameDocumentRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askRenameDocument);
    connect(m_folderWorkspace, &KnowledgeLibraryFolderWorkspace::removeDocumentRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askRemoveDocument);

    // Command-L focuses the unified search field wherever the main area has focus.
    auto* focusSearch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    focusSearch->setContext(Qt::WidgetWithChildrenShortcut);
    connect(focusSearch, &QShortcut::activated, this,
            [] { Notifications::post(QStringLiteral("kavo.focusKnowledgeUnifiedField")); });

    KnowledgeLibraryViewModel* model = m_viewModel;
    for (auto signal : {&KnowledgeLibraryViewModel::libraryChanged, &KnowledgeLibraryViewModel::selectionChanged,
                        &KnowledgeLibraryViewModel::searchChanged})
        connect(model, signal, this, &KnowledgeLibraryView::refreshMainContent);
    if (BackendEndpoint* backend = model->backend())
        observeEndpointConnection(backend, this, [this] { refreshMainContent(); });
    connect(model, &KnowledgeLibraryViewModel::addSheetChanged, this, &KnowledgeLibraryView::presentAddSheetIfNeeded);
    connect(model, &KnowledgeLibraryViewModel::graphChanged, this, &KnowledgeLibraryView::presentPendingExplorers);
    connect(model, &KnowledgeLibraryViewModel::connectionsChanged, this, &KnowledgeLibraryView::presentPendingExplorers);
    m_dialogs->followFolderQuestions();
    connectFolderQuestions();
    followLiveDocument();
    refreshMainContent();
}

void KnowledgeLibraryView::connectFolderQuestions()
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(m_dialogs, &KnowledgeLibraryDialogs::createFolderRequested, this, [model] {
        if (model)
            model->maintenance()->requestCreateFolder();
    });
    connect(m_dialogs, &KnowledgeLibraryDialogs::renameFolderRequested, this,
            [model](const QString& slug, const QString& label) {
                if (model)
                    model->maintenance()->requestRenameFolder(slug, label);
            });
    connect(m_dialogs, &KnowledgeLibraryDialogs::removeFolderRequested, this,
            [model](const QString& slug, bool keepDocuments) {
                if (model)
                    model->maintenance()->requestRemoveFolder(slug, keepDocuments);
            });
}

void KnowledgeLibraryView::followLiveDocument()
{
    // The reader re-checks the file on disk when the workspace comes to the front, when the
    // original tab opens and when the application becomes active again.
    if (m_session) {
        connect(m_session, &KnowledgeWorkspaceSession::isKnowledgeWorkspaceForegroundChanged, this, [this] {
            if (m_session && m_session->isKnowledgeWorkspaceForeground())
                refreshLiveDocument();
        });
    }
    m_lastReaderTab = m_viewModel->reader()->readerTab();
    connect(m_viewModel, &KnowledgeLibraryViewModel::readerChanged, this, [this] {
        if (!m_viewModel)
            return;
        const KnowledgeReaderTab tab = m_viewModel->reader()->readerTab();
        const bool openedOriginal = tab == KnowledgeReaderTab::original && m_lastReaderTab != tab;
        m_lastReaderTab = tab;
        if (openedOriginal)
            refreshLiveDocument();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshLiveDocument();
    });
}

void KnowledgeLibraryView::refreshLiveDocument()
{
    if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
        model->startOperation([model](CancelToken token) { return model->refreshLiveDocumentIfChanged(token); });
}

QString KnowledgeLibraryView::pendingDocumentChangesKey(const QList<DocumentChangeRow>& rows)
{
    QStringList entries;
    for (const DocumentChangeRow& row : rows)
        entries.append(row.name + u'|' + row.stagedPath);
    return entries.join(u';');
}

void KnowledgeLibraryView::setCommands(AppCommands* commands)
{
    m_commands = commands;
}

void KnowledgeLibraryView::setOnSelectWorkspaceMode(std::function<void(MainWorkspaceMode)> handler)
{
    m_onSelectWorkspaceMode = std::move(handler);
}

void KnowledgeLibraryView::setPendingDocumentChanges(const QList<DocumentChangeRow>& rows)
{
    m_pendingDocumentChanges = rows;
    const QString key = pendingDocumentChangesKey(rows);
    if (key == m_pendingDocumentChangesKey || !m_viewModel)
        return;
    m_pendingDocumentChangesKey = key;
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    model->startOperation([model, rows](CancelToken token) { return model->applyStagedDocuments(token, rows); });
}

void KnowledgeLibraryView::buildNavigatorColumn()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new KnowledgeLibraryNavigatorPane(m_viewModel, this);
    layout->addWidget(m_navigator);
    connect(m_navigator, &KnowledgeLibraryNavigatorPane::renameDocumentRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askRenameDocument);
    connect(m_navigator, &KnowledgeLibraryNavigatorPane::removeDocumentRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askRemoveDocument);
    connect(m_navigator, &KnowledgeLibraryNavigatorPane::bulkRemoveRequested, m_dialogs,
            &KnowledgeLibraryDialogs::askBulkRemove);
}

void KnowledgeLibraryView::refreshMainContent()
{
    if (!m_viewModel || !m_stack)
        return;
    KnowledgeLibraryMainContentInputs inputs;
    inputs.showsLibraryOnboarding = m_viewModel->showsEmptyLibraryWelcome();
    inputs.hasSelectedFolder = m_viewModel->selectedSlug().has_value();
    inputs.unifiedSearchPanelPinned = m_viewModel->search()->unifiedSearchPanelPinned();
    inputs.isWorkspaceForeground = m_viewModel->isWorkspaceForeground();
    inputs.corporaLoadState = m_viewModel->corporaLoadState();
    m_mainContent = KnowledgeLibraryMainContentRules::choose(inputs);

    const BackendEndpoint* backend = m_viewModel->backend();
    m_loading->setLabel(KnowledgeLibraryMainContentRules::loadingText(backend ? endpointState(backend) : BackendState::idle()));
    m_failure->setDescription(inputs.corporaLoadState.message());
    switch (m_mainContent) {
    case KnowledgeLibraryMainContent::onboarding:
        m_stack->setCurrentWidget(m_onboarding);
        break;
    case KnowledgeLibraryMainContent::folderWorkspace:
        m_stack->setCurrentWidget(m_folderContainer);
        break;
    case KnowledgeLibraryMainContent::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case KnowledgeLibraryMainContent::placeholder:
        m_stack->setCurrentWidget(m_placeholder);
        break;
    case KnowledgeLibraryMainContent::failure:
        m_stack->setCurrentWidget(m_failure);
        break;
    }
}

void KnowledgeLibraryView::restyle()
{
    const KavoLayout layout = KavoLayoutEnvironment::layout(this);
    m_styledLayout = layout;
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    if (m_navigator) {
        WorkspaceColumnSurface::apply(this, layout, PaperSurfaceRole::panel, Qt::transparent, m_theme);
        m_navigator->setTheme(m_theme);
        return;
    }
    const bool modern = layout == KavoLayout::Modern;
    const int inset = int(m_theme.spacing.panelInset);
    m_mainLayout->setSpacing(modern ? inset : 0);
    m_mainLayout->setContentsMargins(0, 0, 0, modern ? inset : 0);
    WorkspaceTopControlsClearance::apply(this, layout, m_theme);
    WorkspaceCanvasSurface::apply(this, layout, m_theme);
    for (QWidget* card : {static_cast<QWidget*>(m_onboarding), static_cast<QWidget*>(m_loading),
                          static_cast<QWidget*>(m_placeholder), static_cast<QWidget*>(m_failure)})
        WorkspaceCardChrome::apply(card, layout, m_theme, appearance);
    WorkspaceColumnSurface::apply(m_folderContainer, layout, PaperSurfaceRole::canvas,
                                  KavoSystemColors::windowBackground(appearance), m_theme);
    m_folderContainer->layout()->setContentsMargins(0, modern ? 8 : 0, 0, 0);
    WorkspaceCardChrome::apply(m_folderContainer, layout, m_theme, appearance);
    m_onboarding->setTheme(m_theme);
    for (KnowledgeLibraryStateView* state : {m_loading, m_placeholder, m_failure})
        state->setTheme(m_theme);
    m_folderWorkspace->setTheme(m_theme);
}

bool KnowledgeLibraryView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        restyle();
    return QWidget::event(event);
}

QList<QUrl> KnowledgeLibraryView::droppedFileURLs(const QMimeData& data)
{
    QList<QUrl> urls;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

bool KnowledgeLibraryView::handleWorkspaceDrop(const QMimeData& data)
{
    const QList<QUrl> urls = droppedFileURLs(data);
    if (urls.isEmpty() || !m_viewModel)
        return false;
    return m_viewModel->acceptDroppedURLs(urls);
}

void KnowledgeLibraryView::setWorkspaceDropTargeted(bool targeted)
{
    m_workspaceDropTargeted = targeted;
    if (m_onboarding)
        m_onboarding->dropBox()->setTargeted(targeted);
}

void KnowledgeLibraryView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFileURLs(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setWorkspaceDropTargeted(true);
}

void KnowledgeLibraryView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedFileURLs(*event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void KnowledgeLibraryView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setWorkspaceDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void KnowledgeLibraryView::dropEvent(QDropEvent* event)
{
    setWorkspaceDropTargeted(false);
    if (handleWorkspaceDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KnowledgeLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Made before it joined the main window, the view was styled for the classic layout: it
    // takes the window's layout (its card and the top controls' clearance) once it shows there.
    if (KavoLayoutEnvironment::layout(this) != m_styledLayout)
        restyle();
    startLibraryIfNeeded();
    if (m_layout == KnowledgeLibraryLayout::workspaceMain) {
        presentPendingExplorers();
        presentAddSheetIfNeeded();
    }
}

void KnowledgeLibraryView::startLibraryIfNeeded()
{
    if (!m_session || !m_session->isKnowledgeWorkspaceForeground() || !m_viewModel || !m_viewModel->isWorkspaceForeground())
        return;
    // A library not linked to the backend yet is loaded by whoever links it: a load now could
    // only say the backend is not ready, which it may well be.
    if (!m_viewModel->backend())
        return;
    const CorporaLoadState::Kind kind = m_viewModel->corporaLoadState().kind();
    if (kind != CorporaLoadState::Kind::idle && kind != CorporaLoadState::Kind::failed)
        return;
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    model->startOperation([model](CancelToken token) { return model->bootstrap(token); });
}

void KnowledgeLibraryView::presentSheet(QDialog* sheet)
{
    if (m_sheet)
        m_sheet->close();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void KnowledgeLibraryView::openGraphExplorer()
{
    if (!m_viewModel)
        return;
    if (!m_viewModel->selectedSlug()) {
        m_viewModel->graph()->setGraphStatusMessage(tr("Select a folder first."));
        return;
    }
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    QPointer<KnowledgeLibraryView> view = this;
    model->startOperation([model, view](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> noResultMessage;
        co_await token.task(model->loadGraph(token, noResultMessage));
        if (!view)
            co_return;
        auto* sheet = new KnowledgeGraphExpandedSheet(model, view);
        QPointer<KnowledgeLibraryViewModel> closingModel = model;
        connect(sheet, &QDialog::finished, view, [closingModel] {
            // Leaving the explorer on the entity layer returns the graph to concepts.
            if (closingModel && closingModel->graph()->graphLayer() == u"entity")
                closingModel->startOperation([closingModel](CancelToken token) { return closingModel->leaveEntityGraph(token); });
        });
        view->presentSheet(sheet);
    });
}

void KnowledgeLibraryView::presentPendingExplorers()
{
    if (!m_viewModel || !isVisible())
        return;
    if (m_viewModel->pendingGraphExplorerPresentation()) {
        m_viewModel->setPendingGraphExplorerPresentation(false);
        if (qobject_cast<KnowledgeConnectionsExplorerSheet*>(m_sheet.data()))
            m_sheet->close();
        openGraphExplorer();
    } else if (m_viewModel->connections()->pendingConnectionsExplorerPresentation()) {
        m_viewModel->connections()->setPendingConnectionsExplorerPresentation(false);
        QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
        QPointer<KnowledgeLibraryView> view = this;
        KnowledgeExplorerHandlers handlers;
        handlers.commands = m_commands;
        handlers.onSelectWorkspaceMode = m_onSelectWorkspaceMode;
        handlers.onDismissAndOpenSource = [model, view](const KnowledgeConnectionSource& source) {
            if (view && view->m_sheet)
                view->m_sheet->close();
            if (model)
                model->startOperation([model, source](CancelToken token) { return model->openConnectionSource(token, source); });
        };
        handlers.onDismissAndOpenSynthesis = [model, view](const QString& slug) {
            if (view && view->m_sheet)
                view->m_sheet->close();
            if (!model)
                return;
            model->startOperation([model, slug](CancelToken token) -> QCoro::Task<> {
                co_await token.task(model->selectFolder(token, slug));
                const std::optional<QString> noDocument;
                co_await token.task(model->reader()->openSynthesis(token, slug, noDocument, true, 0));
            });
        };
        presentSheet(new KnowledgeConnectionsExplorerSheet(m_viewModel, handlers, this));
    }
}

void KnowledgeLibraryView::presentAddSheetIfNeeded()
{
    if (!m_viewModel || !isVisible())
        return;
    if (!m_viewModel->adding()->showAddSheet()) {
        if (QDialog* open = m_addSheet) {
            m_addSheet = nullptr;
            open->close();
        }
        return;
    }
    // An open sheet follows the model by itself.
    if (m_addSheet)
        return;
    auto* sheet = new KnowledgeAddDocumentsSheet(m_viewModel, this);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(sheet, &QDialog::finished, this, [this, model, sheet] {
        if (m_addSheet == sheet)
            m_addSheet = nullptr;
        if (!model)
            return;
        model->adding()->setAddGapHintQuery(QString());
        model->adding()->setAddGapHintCorpus(QString());
        model->adding()->setAddGapResolveId(QString());
        model->adding()->setAddIngestProfile(QStringLiteral("auto"));
        model->adding()->clearAddSheetNotice();
        model->adding()->setShowAddSheet(false);
    });
    m_addSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
