#include "window/ResultsRouter.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ConnectionState.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/ResultsRouting.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "results/BackgroundResultsBannerText.h"
#include "results/DisplayWindowController.h"
#include "results/DisplayWindowEvent.h"
#include "results/ResultsSession.h"
#include "window/ContentViewLog.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>

namespace {

constexpr int kResultsRenameTitleLimit = 120;

QString resultsEventText(const QJsonObject& event, const char* key)
{
    return event.value(QString::fromLatin1(key)).toString(); // absent or not text: empty
}

} // namespace

ResultsRouter::ResultsRouter(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    if (ChatView* view = m_context.chatView) {
        // A send ends the writing (and the clear it makes is none): the reply's report may take
        // the window.
        ChatComposerController* composer = view->composer();
        connect(view->inputBar(), &ChatInputBar::textChanged, this, [this, composer](const QString& text) {
            if (text.isEmpty() && composer->sendInFlight())
                m_lastComposerEditMs.reset();
            else
                m_lastComposerEditMs = m_timerClock->nowMs();
        });
        connect(composer, &ChatComposerController::sendInFlightChanged, this, [this, composer] {
            if (composer->sendInFlight())
                m_lastComposerEditMs.reset();
        });
    }
}

bool ResultsRouter::userIsWritingInChat() const
{
    const ChatView* view = m_context.chatView;
    const QWidget* focus = QApplication::focusWidget();
    if (!view || !focus || !view->inputBar()->isAncestorOf(focus) || !focus->isVisible())
        return false;
    if (!view->inputBar()->textView()->textView()->toPlainText().trimmed().isEmpty())
        return true;
    return m_lastComposerEditMs && m_timerClock->nowMs() - *m_lastComposerEditMs < composerTypingPause.count();
}

QString ResultsRouter::currentTabThreadID() const
{
    return m_context.currentTabThreadID ? m_context.currentTabThreadID() : QString();
}

bool ResultsRouter::backendIsReady() const
{
    return m_context.backendIsReady && m_context.backendIsReady();
}

// MARK: binding to the selected tab

void ResultsRouter::bindResultsSession(const std::optional<QString>& threadID)
{
    const QString thread = threadID.value_or(currentTabThreadID()).trimmed();
    ResultsSession* session = m_context.session;
    ChatViewModel* chat = m_context.chat;
    session->bindThread(thread, m_context.backend.data());
    if (thread.isEmpty())
        return;
    if (chat->currentThreadID() == thread && m_context.restoreVaultInjectedNotes)
        m_context.restoreVaultInjectedNotes();
    if (chat->currentThreadID() != thread || chat->isTransitioning())
        return;
    session->ingestThreadMessages(chat->messages(), session->boundThreadID(), m_context.backend.data(),
                                  resultsConversationTitle());
}

void ResultsRouter::followChatMessages()
{
    const qsizetype count = m_context.chat->messages().size();
    if (count == m_chatMessageCount)
        return;
    m_chatMessageCount = count;
    bindResultsSession();
}

bool ResultsRouter::followCurrentTab()
{
    const QString tabThread = currentTabThreadID();
    if (tabThread == m_tabThreadID)
        return false;
    m_tabThreadID = tabThread;
    bindResultsSession();
    return true;
}

std::optional<QString> ResultsRouter::resultsConversationTitle() const
{
    const std::optional<Conversation> selected = m_context.selectedConversation();
    if (selected && !selected->title.isEmpty())
        return selected->title;
    const QString tabThread = currentTabThreadID();
    const QList<Conversation> conversations = m_context.conversations();
    for (const Conversation& conversation : conversations) {
        if (conversation.threadID == tabThread)
            return conversation.title;
    }
    return std::nullopt;
}

// MARK: routing

void ResultsRouter::routeDisplayItem(const DisplayWindowItem& item, const QString& threadID, bool userInitiated,
                                   const std::optional<QString>& selectedThreadID)
{
    const QString selected = selectedThreadID.value_or(m_context.appState ? m_context.appState->selectedThreadID : QString());
    ResultsSession* session = m_context.session;
    const QString thread = threadID.trimmed();
    if (!isValidResourceID(thread))
        return;
    const auto threadInFocus = [&] {
        return isResultsThreadInFocus(thread, session->boundThreadID(), currentTabThreadID(),
                                      m_context.chat->currentThreadID(), selected);
    };
    if (item.contentType == QLatin1String("web_embed")) {
        // Embeds go to the display window only, never into the session.
        if (threadInFocus() || userInitiated)
            m_context.displayWindow->show(item);
        return;
    }
    const ResultsSession::IngestOutcome outcome =
        session->ingestDisplayItem(item, thread, m_context.backend.data(), selectedThreadID);
    if (threadInFocus()) {
        // While the user writes in the chat nothing takes the keys: a switch would hand the next
        // ones to the Results workspace's own chat, the display window would take them itself.
        // The item is recorded, and the reply's Results line opens it.
        if (userIsWritingInChat()) {
            qCDebug(lcContentView) << "Results: the item waits while the chat's composer is in use";
            return;
        }
        const MainWorkspaceMode mode = effectiveWorkspaceModeFromDefaults();
        if (resultsRoutingSwitchesWorkspace(userInitiated, resultsAutoSwitchMode(), mode)) {
            if (item.projectID && !item.projectID->isEmpty())
                session->openProject(*item.projectID, m_context.backend.data(), std::nullopt);
            focusResultsThread(thread, item.projectID, mode);
        }
        if (UserDefaults::standard().boolValue(QString::fromLatin1(resultsAutoBreakoutKey), false))
            m_context.displayWindow->show(item);
        return;
    }
    BackgroundResultsBannerInputs banner;
    banner.toastEnabled = UserDefaults::standard().boolValue(QString::fromLatin1(resultsBackgroundToastKey), true);
    banner.attentionBlocked = isAttentionBlocked();
    banner.userInitiated = userInitiated;
    banner.committedArtifact = item.isCommittedArtifact();
    banner.outcome = outcome;
    if (raisesBackgroundResultsBanner(banner))
        showBackgroundResultsBanner(item, thread);
}

void ResultsRouter::focusResultsThread(const QString& threadID, const std::optional<QString>& projectID,
                                     MainWorkspaceMode mode)
{
    const QString thread = threadID.trimmed();
    const bool switched = mode != MainWorkspaceMode::Results;
    if (switched)
        m_context.setWorkspaceMode(MainWorkspaceMode::Results);
    m_context.session->focusThread(thread, switched, projectID);
    // What was just brought up counts as seen.
    m_context.session->markShownResultsSeen(thread, projectID, switched);
}

bool ResultsRouter::isAttentionBlocked() const
{
    if (m_context.onboardingShown && m_context.onboardingShown())
        return true;
    const ShellConfirmPoller* poller = m_context.shellPoller;
    return poller->showAlert() || poller->pendingShellConfirm().has_value() || poller->showBrowserCookieDialog();
}

// MARK: the main chat's Results callbacks

void ResultsRouter::installChatResultsHandlers()
{
    QPointer<ResultsRouter> self(this);
    // Agent replies whose turn saved a deliverable show the compact Results line, which opens
    // the project here.
    ChatMessageList::setResultsCompactSummaryBuilder(&ResultsCommitToolSummary::forAgentReplyAt);
    m_context.chatView->onOpenResultsProject = [self](const QString& projectID) {
        if (self)
            self->openResultsProjectFromChat(projectID);
    };
    m_context.chat->onDisplayWindowRequest = [self](const DisplayWindowItem& item, const QString& threadID,
                                                     const ResultsDeliverableContext& context) {
        if (self)
            self->handleChatDisplayRequest(item, threadID, context);
    };
    m_context.chat->onResultsProjectRenamed = [self](const QString& projectID, const QString& title,
                                                      const QString& updatedAt) {
        if (self)
            self->handleChatProjectRenamed(projectID, title, updatedAt);
    };
}

void ResultsRouter::handleChatDisplayRequest(const DisplayWindowItem& item, const QString& threadID,
                                           const ResultsDeliverableContext& context)
{
    if (!isValidResourceID(threadID.trimmed()))
        return;
    const QString selected = m_context.appState ? m_context.appState->selectedThreadID : QString();
    routeDisplayItem(item, threadID.trimmed(), context.userInitiated, selected);
}

void ResultsRouter::handleChatProjectRenamed(const QString& projectID, const QString& title, const QString& updatedAt)
{
    const QString project = projectID.trimmed();
    if (!isUUIDString(project))
        return;
    const std::optional<QString> line = resultsSingleLineTitle(title, kResultsRenameTitleLimit);
    if (!line)
        return;
    m_context.session->applyProjectRename(project, *line, updatedAt, m_context.backend.data());
}

void ResultsRouter::drainPendingResultsDeliverable()
{
    if (!backendIsReady() || !m_context.appState)
        return;
    const std::optional<PendingResultsDeliverable> pending = m_context.appState->takePendingResultsDeliverable();
    if (!pending)
        return;
    const DisplayWindowItem& item = pending->item;
    if (item.isCommittedArtifact() && item.projectID && item.revisionNumber.value_or(0) > 0
        && m_context.session->hasLatestCommittedRevision(pending->threadID, *item.projectID, *item.revisionNumber))
        return;
    routeDisplayItem(item, pending->threadID, pending->context.userInitiated, std::nullopt);
}

void ResultsRouter::openResultsProjectFromChat(const QString& projectID)
{
    const QString project = projectID.trimmed();
    if (!isUUIDString(project))
        return;
    m_context.session->openProject(project, m_context.backend.data(), std::nullopt);
    focusResultsThread(currentTabThreadID(), project, effectiveWorkspaceModeFromDefaults());
}

void ResultsRouter::openResultsProjectConversation(const ResultsProjectSummary& project, std::function<void()> completion)
{
    const QString thread = project.threadID.trimmed();
    ResultsSession* session = m_context.session;
    const std::optional<QString> viewing = session->viewingProjectID();
    const std::optional<QString> viewed = viewing ? viewing : session->boundProjectID();
    const bool wasShowingLatest = session->isViewingLatestRevision() && viewed && *viewed == project.id;
    if (thread.isEmpty()) {
        if (completion)
            completion();
        return;
    }
    QPointer<ResultsRouter> self(this);
    const QString projectID = project.id;
    m_context.openConversation(thread, completion, [self, thread, projectID, wasShowingLatest, completion] {
        if (self)
            self->finishResultsProjectOpen(thread, projectID, wasShowingLatest);
        if (completion)
            completion();
    });
}

void ResultsRouter::finishResultsProjectOpen(const QString& threadID, const QString& projectID, bool wasShowingLatest)
{
    QString target = currentTabThreadID().trimmed();
    if (target.isEmpty())
        target = threadID.trimmed();
    bindResultsSession(target);
    ResultsSession* session = m_context.session;
    if (wasShowingLatest && !projectID.isEmpty()) {
        session->markProjectSeen(projectID);
        return;
    }
    if (!session->isViewingLatestRevision())
        return;
    const std::optional<QString> viewing = session->viewingProjectID();
    const std::optional<QString> viewed = viewing ? viewing : session->boundProjectID();
    if (viewed && !viewed->isEmpty())
        session->markProjectSeen(*viewed);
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

void ResultsRouter::handleSidebarDisplayWindow(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("display_window"))
        return;
    const std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>> built =
        displayWindowItemFromEvent(event, m_context.endpoint ? endpointAuthToken(m_context.endpoint) : QString());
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
    if (resultsEventLeftToMainChat(m_context.chat, thread, currentTabThreadID()))
        return;
    const QString selected = m_context.appState ? m_context.appState->selectedThreadID : QString();
    routeDisplayItem(built->first, thread, built->second.userInitiated, selected);
}

void ResultsRouter::handleSidebarProjectRenamed(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("results_project_renamed"))
        return;
    const QString thread = resultsEventText(event, "thread_id").trimmed();
    if (!isValidResourceID(thread)) {
        qCDebug(lcContentView).noquote() << "sidebar Results: dropped results_project_renamed with invalid thread_id:"
                                         << thread.left(32);
        return;
    }
    if (resultsEventLeftToMainChat(m_context.chat, thread, currentTabThreadID()))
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
    m_context.session->applyProjectRename(projectID, *line, updatedAt, m_context.backend.data());
}

// MARK: the background results banner

void ResultsRouter::showBackgroundResultsBanner(const DisplayWindowItem& item, const QString& threadID)
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    m_coalescing.add(now, backgroundResultsCoalesceWindow);
    const bool inResults = m_context.workspaceMode() == MainWorkspaceMode::Results;
    const quint64 generation = ++m_bannerGeneration;
    m_banner = makeBackgroundResultsBannerPayload(item, threadID, m_coalescing.count, inResults, backendIsReady());
    emit backgroundResultsBannerChanged();
    m_timerClock->schedule(m_dismissDelay.count(), this, [this, generation] {
        if (generation == m_bannerGeneration)
            dismissBackgroundResultsBanner();
    });
}

void ResultsRouter::dismissBackgroundResultsBanner()
{
    ++m_bannerGeneration;
    m_coalescing.reset();
    if (!m_banner)
        return;
    m_banner.reset();
    emit backgroundResultsBannerChanged();
}

void ResultsRouter::syncBackgroundResultsBannerAction()
{
    if (!m_banner || m_banner->actionEnabled == backendIsReady())
        return;
    m_banner->actionEnabled = backendIsReady();
    emit backgroundResultsBannerChanged();
}
