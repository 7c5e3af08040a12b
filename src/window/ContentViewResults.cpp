#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ConnectionState.h"
#include "chat/engine/ResultsRouting.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "results/DisplayWindowController.h"
#include "results/DisplayWindowEvent.h"
#include "results/ResultsSession.h"
#include "window/ContentViewLog.h"

#include <QJsonObject>
#include <QPointer>

namespace {

constexpr int kResultsRenameTitleLimit = 120;

QString resultsEventText(const QJsonObject& event, const char* key)
{
    return event.value(QString::fromLatin1(key)).toString(); // absent or not text: empty
}

} // namespace

// MARK: binding to the selected tab

void ContentView::bindResultsSession(const std::optional<QString>& threadID)
{
    const QString thread = threadID.value_or(currentTabThreadID()).trimmed();
    m_resultsSession->bindThread(thread, m_backend.data());
    if (thread.isEmpty())
        return;
    if (m_chatViewModel->currentThreadID() == thread)
        restoreVaultInjectedNotes();
    if (m_chatViewModel->currentThreadID() != thread || m_chatViewModel->isTransitioning())
        return;
    m_resultsSession->ingestThreadMessages(m_chatViewModel->messages(), m_resultsSession->boundThreadID(), m_backend.data(),
                                           resultsConversationTitle());
}

std::optional<QString> ContentView::resultsConversationTitle() const
{
    if (selectedConversation() && !selectedConversation()->title.isEmpty())
        return selectedConversation()->title;
    const QString tabThread = currentTabThreadID();
    for (const Conversation& conversation : conversations()) {
        if (conversation.threadID == tabThread)
            return conversation.title;
    }
    return std::nullopt;
}

// MARK: routing

void ContentView::routeDisplayItem(const DisplayWindowItem& item, const QString& threadID, bool userInitiated,
                                   const std::optional<QString>& selectedThreadID)
{
    const QString selected = selectedThreadID.value_or(m_appState ? m_appState->selectedThreadID : QString());
    const QString thread = threadID.trimmed();
    if (!isValidResourceID(thread))
        return;
    const auto threadInFocus = [&] {
        return isResultsThreadInFocus(thread, m_resultsSession->boundThreadID(), currentTabThreadID(),
                                      m_chatViewModel->currentThreadID(), selected);
    };
    if (item.contentType == QLatin1String("web_embed")) {
        // Embeds go to the display window only, never into the session.
        if (threadInFocus() || userInitiated)
            m_displayWindowController->show(item);
        return;
    }
    const ResultsSession::IngestOutcome outcome =
        m_resultsSession->ingestDisplayItem(item, thread, m_backend.data(), selectedThreadID);
    if (threadInFocus()) {
        const ResultsAutoSwitchMode setting = resultsAutoSwitchMode();
        const MainWorkspaceMode mode = effectiveWorkspaceModeFromDefaults();
        if (userInitiated || setting == ResultsAutoSwitchMode::always
            || (setting == ResultsAutoSwitchMode::chatOnly && mode == MainWorkspaceMode::Chat)) {
            if (item.projectID && !item.projectID->isEmpty())
                m_resultsSession->openProject(*item.projectID, m_backend.data(), std::nullopt);
            focusResultsThread(thread, item.projectID, mode);
        }
        if (UserDefaults::standard().boolValue(QString::fromLatin1(resultsAutoBreakoutKey), false))
            m_displayWindowController->show(item);
        return;
    }
    const bool toastEnabled = UserDefaults::standard().boolValue(QString::fromLatin1(resultsBackgroundToastKey), true);
    if (toastEnabled && !isAttentionBlocked() && !userInitiated && item.isCommittedArtifact() && !outcome.refusedThread
        && !outcome.duplicate && outcome.newCommittedRevision && outcome.newlyMarkedUnseen)
        showBackgroundResultsBanner(item, thread);
}

void ContentView::focusResultsThread(const QString& threadID, const std::optional<QString>& projectID,
                                     MainWorkspaceMode mode)
{
    const QString thread = threadID.trimmed();
    const bool switched = mode != MainWorkspaceMode::Results;
    if (switched)
        setWorkspaceMode(MainWorkspaceMode::Results);
    m_resultsSession->focusThread(thread, switched, projectID);
    // What was just brought up counts as seen.
    m_resultsSession->markShownResultsSeen(thread, projectID, switched);
}

bool ContentView::isAttentionBlocked() const
{
    if (m_showOnboarding)
        return true;
    return m_shellPoller->showAlert() || m_shellPoller->pendingShellConfirm().has_value()
        || m_shellPoller->showBrowserCookieDialog();
}

// MARK: the main chat's Results callbacks

void ContentView::installChatResultsHandlers()
{
    QPointer<ContentView> self(this);
    // Agent replies whose turn saved a deliverable show the compact Results line, which opens
    // the project here.
    ChatMessageList::setResultsCompactSummaryBuilder(&ResultsCommitToolSummary::forAgentReplyAt);
    m_chatView->onOpenResultsProject = [self](const QString& projectID) {
        if (self)
            self->openResultsProjectFromChat(projectID);
    };
    m_chatViewModel->onDisplayWindowRequest = [self](const DisplayWindowItem& item, const QString& threadID,
                                                     const ResultsDeliverableContext& context) {
        if (self)
            self->handleChatDisplayRequest(item, threadID, context);
    };
    m_chatViewModel->onResultsProjectRenamed = [self](const QString& projectID, const QString& title,
                                                      const QString& updatedAt) {
        if (self)
            self->handleChatProjectRenamed(projectID, title, updatedAt);
    };
}

void ContentView::handleChatDisplayRequest(const DisplayWindowItem& item, const QString& threadID,
                                           const ResultsDeliverableContext& context)
{
    if (!isValidResourceID(threadID.trimmed()))
        return;
    const QString selected = m_appState ? m_appState->selectedThreadID : QString();
    routeDisplayItem(item, threadID.trimmed(), context.userInitiated, selected);
}

void ContentView::handleChatProjectRenamed(const QString& projectID, const QString& title, const QString& updatedAt)
{
    const QString project = projectID.trimmed();
    if (!isUUIDString(project))
        return;
    const std::optional<QString> line = resultsSingleLineTitle(title, kResultsRenameTitleLimit);
    if (!line)
        return;
    m_resultsSession->applyProjectRename(project, *line, updatedAt, m_backend.data());
}

void ContentView::drainPendingResultsDeliverable()
{
    if (!backendIsReady() || !m_appState)
        return;
    const std::optional<PendingResultsDeliverable> pending = m_appState->takePendingResultsDeliverable();
    if (!pending)
        return;
    const DisplayWindowItem& item = pending->item;
    if (item.isCommittedArtifact() && item.projectID && item.revisionNumber.value_or(0) > 0
        && m_resultsSession->hasLatestCommittedRevision(pending->threadID, *item.projectID, *item.revisionNumber))
        return;
    routeDisplayItem(item, pending->threadID, pending->context.userInitiated, std::nullopt);
}

void ContentView::openResultsProjectFromChat(const QString& projectID)
{
    const QString project = projectID.trimmed();
    if (!isUUIDString(project))
        return;
    m_resultsSession->openProject(project, m_backend.data(), std::nullopt);
    focusResultsThread(currentTabThreadID(), project, effectiveWorkspaceModeFromDefaults());
}

void ContentView::openResultsProjectConversation(const ResultsProjectSummary& project, std::function<void()> completion)
{
    const QString thread = project.threadID.trimmed();
    const std::optional<QString> viewing = m_resultsSession->viewingProjectID();
    const std::optional<QString> viewed = viewing ? viewing : m_resultsSession->boundProjectID();
    const bool wasShowingLatest = m_resultsSession->isViewingLatestRevision() && viewed && *viewed == project.id;
    if (thread.isEmpty()) {
        if (completion)
            completion();
        return;
    }
    QPointer<ContentView> self(this);
    const QString projectID = project.id;
    startOpenConversation(thread, std::nullopt, completion,
                          [self, thread, projectID, wasShowingLatest, completion] {
                              if (self)
                                  self->finishResultsProjectOpen(thread, projectID, wasShowingLatest);
                              if (completion)
                                  completion();
                          });
}

void ContentView::finishResultsProjectOpen(const QString& threadID, const QString& projectID, bool wasShowingLatest)
{
    QString target = currentTabThreadID().trimmed();
    if (target.isEmpty())
        target = threadID.trimmed();
    bindResultsSession(target);
    if (wasShowingLatest && !projectID.isEmpty()) {
        m_resultsSession->markProjectSeen(projectID);
        return;
    }
    if (!m_resultsSession->isViewingLatestRevision())
        return;
    const std::optional<QString> viewing = m_resultsSession->viewingProjectID();
    const std::optional<QString> viewed = viewing ? viewing : m_resultsSession->boundProjectID();
    if (viewed && !viewed->isEmpty())
        m_resultsSession->markProjectSeen(*viewed);
}

// MARK: the window's event stream

namespace {

// The main chat's own stream carries the same event while it is connected to that thread.
bool resultsEventLeftToMainChat(const ChatViewModel* chat, const QString& threadID, const QString& tabThreadID)
{
    return chat->connectionState().kind() == ConnectionState::Kind::connected && !chat->isTransitioning()
        && isMainChatThread(threadID, tabThreadID, chat->currentThreadID());
}

} // namespace

void ContentView::handleSidebarDisplayWindow(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("display_window"))
        return;
    const std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>> built =
        displayWindowItemFromEvent(event, backendAuthToken());
    if (!built) {
        qCDebug(lcContentView) << "sidebar Results: dropped unparseable display_window event";
        return;
    }
    const QString thread = resultsEventText(event, "thread_id").trimmed();
    if (!isValidResourceID(thread)) {
        qCDebug(lcContentView).noquote() << "sidebar Results: dropped display_window with invalid thread_id:"
                                         << thread.left(32);
        return;
    }
    if (resultsEventLeftToMainChat(m_chatViewModel, thread, currentTabThreadID()))
        return;
    const QString selected = m_appState ? m_appState->selectedThreadID : QString();
    routeDisplayItem(built->first, thread, built->second.userInitiated, selected);
}

void ContentView::handleSidebarProjectRenamed(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("results_project_renamed"))
        return;
    const QString thread = resultsEventText(event, "thread_id").trimmed();
    if (!isValidResourceID(thread)) {
        qCDebug(lcContentView).noquote() << "sidebar Results: dropped results_project_renamed with invalid thread_id:"
                                         << thread.left(32);
        return;
    }
    if (resultsEventLeftToMainChat(m_chatViewModel, thread, currentTabThreadID()))
        return;
    const QString projectID = resultsEventText(event, "results_project_id").trimmed();
    const QString title = resultsEventText(event, "results_project_title").trimmed();
    const QString updatedAt = resultsEventText(event, "results_project_updated_at");
    if (projectID.isEmpty()) {
        qCDebug(lcContentView) << "sidebar Results: dropped results_project_renamed with missing project_id";
        return;
    }
    if (!isUUIDString(projectID)) {
        qCDebug(lcContentView).noquote() << "sidebar Results: dropped results_project_renamed with invalid project_id:"
                                         << projectID.left(36);
        return;
    }
    const std::optional<QString> line = resultsSingleLineTitle(title, kResultsRenameTitleLimit);
    if (!line) {
        qCDebug(lcContentView) << "sidebar Results: dropped results_project_renamed with empty or invalid title";
        return;
    }
    m_resultsSession->applyProjectRename(projectID, *line, updatedAt, m_backend.data());
}

// MARK: the background results banner

void ContentView::showBackgroundResultsBanner(const DisplayWindowItem& item, const QString& threadID)
{
    const QDateTime now = m_backgroundResultsClock ? m_backgroundResultsClock() : QDateTime::currentDateTimeUtc();
    if (m_backgroundResultsCoalesceDeadline && now <= *m_backgroundResultsCoalesceDeadline
        && m_backgroundResultsCoalesceCount > 0)
        ++m_backgroundResultsCoalesceCount;
    else
        m_backgroundResultsCoalesceCount = 1;
    m_backgroundResultsCoalesceDeadline = now.addMSecs(backgroundResultsCoalesceWindow.count());
    const bool inResults = workspaceMode() == MainWorkspaceMode::Results;
    m_backgroundResultsBannerDismissTask.cancel();
    m_backgroundResultsBanner = makeBackgroundResultsBannerPayload(item, threadID, m_backgroundResultsCoalesceCount,
                                                                     inResults, backendIsReady());
    emit backgroundResultsBannerChanged();
    m_backgroundResultsBannerDismissTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(m_backgroundResultsDismissDelay);
        dismissBackgroundResultsBanner();
    });
}

void ContentView::dismissBackgroundResultsBanner()
{
    m_backgroundResultsBannerDismissTask.cancel();
    m_backgroundResultsCoalesceCount = 0;
    m_backgroundResultsCoalesceDeadline.reset();
    if (!m_backgroundResultsBanner)
        return;
    m_backgroundResultsBanner.reset();
    emit backgroundResultsBannerChanged();
}

void ContentView::syncBackgroundResultsBannerAction()
{
    if (!m_backgroundResultsBanner || m_backgroundResultsBanner->actionEnabled == backendIsReady())
        return;
    m_backgroundResultsBanner->actionEnabled = backendIsReady();
    emit backgroundResultsBannerChanged();
}
