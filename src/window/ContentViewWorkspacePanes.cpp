// The right panes: the chat inspector's host with its callbacks, and the stored kind and
// visibility of the knowledge, Results and vault workspaces' own panes.
#include "window/ContentView.h"
#include "design/ImageViewerWindowContent.h"
#include "chat/transcript/ImageViewerWindowController.h"


#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "window/RightPaneHost.h"
#include "window/RootView.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct WorkspacePaneKeys
{
    QString kind;
    QString visible;
};

WorkspacePaneKeys workspacePaneKeysFor(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Knowledge:
        return {QStringLiteral("kavo_knowledge_right_pane_v1"), QStringLiteral("kavo_knowledge_right_pane_visible_v1")};
    case MainWorkspaceMode::Results:
        return {QStringLiteral("kavo_results_right_pane_v1"), QStringLiteral("kavo_results_right_pane_visible_v1")};
    default:
        return {QStringLiteral("kavo_vault_right_pane_v1"), QStringLiteral("kavo_vault_right_pane_visible_v1")};
    }
}

// The stored kind as its pane type reads it: knowledge also knows "related".
QString workspacePaneKindFor(MainWorkspaceMode mode)
{
    const QString stored = UserDefaults::standard().stringValue(workspacePaneKeysFor(mode).kind, QStringLiteral("chat"));
    if (stored == QLatin1String("activity"))
        return stored;
    if (mode == MainWorkspaceMode::Knowledge && stored == QLatin1String("related"))
        return stored;
    return QStringLiteral("chat");
}

bool workspacePaneVisibleFor(MainWorkspaceMode mode)
{
    return UserDefaults::standard().boolValue(workspacePaneKeysFor(mode).visible, true);
}

} // namespace

QString ContentView::workspaceRightPaneKind(MainWorkspaceMode mode) const
{
    return workspacePaneKindFor(mode);
}

QString ContentView::knowledgeRightPaneKind() const
{
    return workspacePaneKindFor(MainWorkspaceMode::Knowledge);
}

QString ContentView::resultsRightPaneKind() const
{
    return workspacePaneKindFor(MainWorkspaceMode::Results);
}

QString ContentView::vaultRightPaneKind() const
{
    return workspacePaneKindFor(MainWorkspaceMode::Vault);
}

bool ContentView::knowledgeRightPaneVisible() const
{
    return workspacePaneVisibleFor(MainWorkspaceMode::Knowledge);
}

bool ContentView::resultsRightPaneVisible() const
{
    return workspacePaneVisibleFor(MainWorkspaceMode::Results);
}

bool ContentView::vaultRightPaneVisible() const
{
    return workspacePaneVisibleFor(MainWorkspaceMode::Vault);
}

bool ContentView::workspacePaneVisibleAfterToggle(const QString& current, bool visible, const QString& requested)
{
    return current != requested || !visible;
}

void ContentView::setWorkspacePaneVisible(MainWorkspaceMode mode, bool visible)
{
    UserDefaults::standard().setValue(workspacePaneKeysFor(mode).visible, visible);
}

namespace {

void toggleWorkspacePane(MainWorkspaceMode mode, const QString& requested)
{
    const QString current = workspacePaneKindFor(mode);
    const bool visible = workspacePaneVisibleFor(mode);
    const WorkspacePaneKeys keys = workspacePaneKeysFor(mode);
    UserDefaults::standard().setValue(keys.kind, requested);
    UserDefaults::standard().setValue(keys.visible, ContentView::workspacePaneVisibleAfterToggle(current, visible, requested));
}

} // namespace

void ContentView::toggleKnowledgeRightPane(const QString& pane)
{
    toggleWorkspacePane(MainWorkspaceMode::Knowledge, pane);
}

void ContentView::toggleResultsRightPane(const QString& pane)
{
    toggleWorkspacePane(MainWorkspaceMode::Results, pane);
}

void ContentView::toggleVaultRightPane(const QString& pane)
{
    toggleWorkspacePane(MainWorkspaceMode::Vault, pane);
}

// MARK: image viewer

void ContentView::setImageViewerContent(const std::optional<ImageViewerContent>& content)
{
    const QString before = m_imageViewerContent ? m_imageViewerContent->id() : QString();
    const QString after = content ? content->id() : QString();
    m_imageViewerContent = content;
    // A new image opens the viewer; clearing the record leaves an open viewer alone.
    if (after != before)
        presentImageViewer();
}

void ContentView::presentImageViewer()
{
    if (!m_imageViewerContent)
        return;
    const ImageViewerContent shown = *m_imageViewerContent;
    QPointer<ContentView> self(this);
    const std::optional<QUrl> baseURL = m_backend ? m_backend->baseURL() : std::nullopt;
    ImageViewerWindowController::present(shown, backendAuthToken(), baseURL, [self] {
        if (self)
            self->m_imageViewerContent.reset();
    });
    // Closing the previous viewer forgot the record; it names the image now shown.
    m_imageViewerContent = shown;
}

// MARK: hosts

RightPaneHost* ContentView::makeRightPaneHost(RightPane pane)
{
    RightPaneHost::Fields fields;
    fields.rightPane = pane == RightPane::none ? m_rightPane : pane;
    fields.url = m_backend && m_backend->baseURL() ? *m_backend->baseURL() : QUrl();
    fields.backend = m_backend;
    fields.currentTabThreadID = currentTabThreadID();
    QPointer<ContentView> viewer(this);
    fields.imageViewerContent = {[viewer] { return viewer ? viewer->m_imageViewerContent : std::nullopt; },
                                 [viewer](const std::optional<ImageViewerContent>& content) {
                                     if (viewer)
                                         viewer->setImageViewerContent(content);
                                 }};
    fields.terminalState = m_terminalState;
    fields.pluginDashboardViewModel = m_pluginDashboard;
    fields.activityViewModel = m_activity;
    fields.memoryInspectorViewModel = m_memoryInspector;
    fields.chatViewModel = m_chatViewModel;
    fields.shellPoller = m_shellPoller;
    fields.subagentTracker = RootView::environmentSubagentTracker(this);
    fields.appState = m_appState;
    QPointer<ContentView> self(this);
    fields.onNavigateFromActivity = [self](const ActivityItem& item) {
        if (self)
            self->navigateFromActivity(item);
    };
    fields.onOpenKanbanForThread = [self](const QString& threadID) {
        if (self)
            self->openKanbanForThread(threadID);
    };
    fields.onShellActivate = [self] {
        if (self && self->window()) {
            self->window()->raise();
            self->window()->activateWindow();
        }
    };
    fields.onBackendStart = [self] {
        if (self && self->m_backend)
            self->m_backend->start();
    };
    fields.onFocusActivity = [self] {
        if (self)
            self->focusActivityPane();
    };
    auto* host = new RightPaneHost(fields);
    host->setObjectName(QStringLiteral("rightPaneHost"));
    return host;
}

QWidget* ContentView::makeWorkspaceRightPaneHost(MainWorkspaceMode mode)
{
    if (!isBackendReadyWithBaseURL()) {
        auto* clear = new QWidget;
        clear->setObjectName(QStringLiteral("emptyAuxiliaryColumn"));
        return clear;
    }
    return workspaceRightPane(mode);
}

void ContentView::navigateFromActivity(const ActivityItem& item)
{
    const QString threadID = item.threadID.trimmed();
    if (threadID.isEmpty())
        return;
    m_navigator->startOpenConversation(threadID, parentThreadID(item));
}

void ContentView::openKanbanForThread(const QString& threadID)
{
    if (m_appState && m_appState->onOpenKanbanForConversation)
        m_appState->onOpenKanbanForConversation(threadID, std::nullopt);
}

void ContentView::focusActivityPane()
{
    setRightPane(RightPane::activity);
}
