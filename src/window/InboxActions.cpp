#include "window/InboxActions.h"

#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxView.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "design/RestingOpacityEffect.h"
#include "design/TopControlButtons.h"
#include "platform/Log.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "text/MessageLinkOpener.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentViewLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QMetaType>
#include <QScopeGuard>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// Answers a note confirmation exactly once: with the outcome, or false when the run ends
// without one (no backend, cancelled), so a panel counting answers never waits for good.
class InboxNoteConfirmationOnce
{
public:
    explicit InboxNoteConfirmationOnce(InboxActions::NoteConfirmation confirmation)
        : m_confirmation(std::move(confirmation))
    {
    }
    InboxNoteConfirmationOnce(const InboxNoteConfirmationOnce&) = delete;
    InboxNoteConfirmationOnce& operator=(const InboxNoteConfirmationOnce&) = delete;
    ~InboxNoteConfirmationOnce() { report(false); }

    void report(bool confirmed)
    {
        if (!m_confirmation)
            return;
        const InboxActions::NoteConfirmation confirmation = std::move(m_confirmation);
        m_confirmation = nullptr;
        confirmation(confirmed);
    }

private:
    InboxActions::NoteConfirmation m_confirmation;
};

// The completion runs once, from the event loop, however the action ends.
auto inboxCompletionGuard(const InboxActions::Completion& completion)
{
    return qScopeGuard([completion] {
        if (completion)
            QMetaObject::invokeMethod(qApp, completion, Qt::QueuedConnection);
    });
}

} // namespace

InboxActions::InboxActions(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

InboxActions::~InboxActions()
{
    m_token.cancel();
}

std::optional<QUrl> InboxActions::baseURL() const
{
    return m_context.endpoint ? baseURLOf(m_context.endpoint) : std::nullopt;
}

QString InboxActions::authToken() const
{
    return m_context.endpoint ? endpointAuthToken(m_context.endpoint) : QString();
}

void InboxActions::showStatus(const QString& message, TrustSeverity severity) const
{
    if (m_context.showStatus)
        m_context.showStatus(message, severity);
}

void InboxActions::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_tasks.emplace_back().start(std::move(body));
}

QWidget* InboxActions::makeInboxView()
{
    ProactiveInboxView::Callbacks callbacks;
    const QPointer<InboxActions> self = this;
    callbacks.onEngage = [self](const ProactiveInboxItem& item, ProactiveInboxView::Completion completion) {
        if (self)
            self->discussInboxItem(item, std::move(completion));
    };
    callbacks.onApprove = [self](const ProactiveInboxItem& item, ProactiveInboxView::Completion completion) {
        if (self)
            self->approveInboxItem(item, std::move(completion));
    };
    callbacks.onDismiss = [self](const ProactiveInboxItem& item) {
        if (self)
            self->dismissInboxItem(item);
    };
    callbacks.onDelete = [self](const ProactiveInboxItem& item) {
        if (self)
            self->deleteNote(item);
    };
    callbacks.onFile = [self](const ProactiveInboxItem& item, const CaptureProject& project,
                              ProactiveInboxView::Confirmation confirmation) {
        if (self)
            self->fileInboxItem(item, project, std::move(confirmation));
    };
    callbacks.onArchive = [self](const ProactiveInboxItem& item, ProactiveInboxView::Confirmation confirmation) {
        if (self)
            self->archiveInboxItem(item, std::move(confirmation));
    };
    callbacks.onUnarchive = [self](const ProactiveInboxItem& item, ProactiveInboxView::Confirmation confirmation) {
        if (self)
            self->unarchiveInboxItem(item, std::move(confirmation));
    };
    callbacks.onProcess = [self](const ProactiveInboxItem& item) {
        if (self)
            self->processInboxItem(item);
    };
    callbacks.onCreateProject = [self](const QString& name, const std::optional<ProactiveInboxItem>& item) {
        if (self)
            self->createInboxProject(name, item);
    };
    callbacks.onShowArchived = [self] {
        if (self)
            self->showArchivedInbox();
    };
    auto* view = ProactiveInboxView::forModel(m_context.activity, std::move(callbacks));
    view->setObjectName(QStringLiteral("proactiveInboxView"));
    return view;
}

void InboxActions::setShowInboxPopover(bool show)
{
    if (m_showInboxPopover == show)
        return;
    m_showInboxPopover = show;
    emit showInboxPopoverChanged();
    if (show)
        reloadInbox();
}

void InboxActions::reloadInbox()
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return;
    startTask([this, url = *url](CancelToken token) -> QCoro::Task<> {
        if (!m_context.activity)
            co_return;
        QCoro::Task<> loading = m_context.activity->loadInbox(token, url, authToken());
        co_await token.task(std::move(loading));
    });
}

MotionAnimation InboxActions::inboxRemovalAnimation(bool reduceMotion, const QString& rawMotionPref)
{
    if (reduceMotion || rawMotionPref == QLatin1String("calm"))
        return MotionAnimation::linear(0.08);
    return MotionAnimation::spring(0.34, 1.0);
}

void InboxActions::removeInboxItem(const ProactiveInboxItem& item)
{
    animateInboxCardRemoval(item.id);
    if (m_context.activity)
        m_context.activity->removeInboxItem(item.id);
}

void InboxActions::animateInboxCardRemoval(const QString& itemID)
{
    TopControlButtons* controls = m_context.topControls ? m_context.topControls() : nullptr;
    if (!controls)
        return;
    const auto cards = controls->findChildren<QWidget*>(QStringLiteral("InboxCard"));
    for (QWidget* card : cards) {
        if (card->property("itemID").toString() != itemID || !card->isVisible() || !card->parentWidget())
            continue;
        // The list rebuilds without the card at once; a picture of it fades out where it stood.
        auto* ghost = new QLabel(card->parentWidget());
        ghost->setObjectName(QStringLiteral("InboxCardRemoval"));
        ghost->setPixmap(card->grab());
        ghost->setGeometry(card->geometry());
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new RestingOpacityEffect(ghost);
        ghost->setGraphicsEffect(fade);
        ghost->show();
        ghost->raise();
        const MotionAnimation motion = inboxRemovalAnimation(
            ReduceMotion::isEnabled(),
            UserDefaults::standard().stringValue(QString::fromLatin1(motionPreferenceKey), QStringLiteral("standard")));
        auto* animation = new QVariantAnimation(ghost);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        motion.apply(animation);
        connect(animation, &QVariantAnimation::valueChanged, fade,
                [fade](const QVariant& value) { fade->setOpacity(value.toReal()); });
        connect(animation, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
        animation->start();
        return;
    }
}

void InboxActions::reportNoteFailure(const QString& logText, const QString& itemID, const QString& bannerText)
{
    qCCritical(lcContentView).noquote() << logText << Log::privateValue(itemID);
    showStatus(bannerText, TrustSeverity::warn);
}

// MARK: Discuss

void InboxActions::discussInboxItem(const ProactiveInboxItem& item, Completion completion)
{
    const std::optional<QUrl> url = baseURL();
    if (!url) {
        showStatus(QStringLiteral("Connect to the backend to discuss this item."), TrustSeverity::warn);
        if (completion)
            completion();
        return;
    }
    const BackendConnection connection{m_context.endpoint, *url};
    startTask([this, item, connection, completion](CancelToken token) {
        return runInboxEngage(token, item, connection, completion);
    });
}

QCoro::Task<> InboxActions::runInboxEngage(CancelToken token, ProactiveInboxItem item, BackendConnection connection,
                                           Completion completion)
{
    // The completion runs once however the action ends, also when the window goes first.
    const auto completeOnce = inboxCompletionGuard(completion);
    QCoro::Task<InboxService::EngageReply> engaging = m_service.engage(token, connection, item);
    const InboxService::EngageReply reply = co_await token.task(std::move(engaging));
    const InboxActionOutcome outcome = InboxActionOutcome::forDiscussReply(item.itemType, reply.status, reply.body);
    if (outcome.logAgentBusy)
        qCInfo(lcContentView) << "Engage rejected: agent busy";
    QCoro::Task<> applying = applyInboxOutcome(token, item, outcome);
    co_await token.task(std::move(applying));
}

// MARK: Approve

void InboxActions::approveInboxItem(const ProactiveInboxItem& item, Completion completion)
{
    const std::optional<QUrl> url = baseURL();
    if (!url) {
        showStatus(QStringLiteral("Connect to the backend to approve this."), TrustSeverity::warn);
        if (completion)
            completion();
        return;
    }
    const QUrl normalized = loopbackNormalizedURL(*url);
    const QString token = authToken();
    startTask([this, item, normalized, token, completion](CancelToken cancel) {
        return runInboxApprove(cancel, item, normalized, token, completion);
    });
}

QCoro::Task<> InboxActions::runInboxApprove(CancelToken token, ProactiveInboxItem item, QUrl baseURL, QString authToken,
                                            Completion completion)
{
    const auto completeOnce = inboxCompletionGuard(completion);
    if (!m_context.activity)
        co_return;
    QCoro::Task<ActivityViewModel::ApproveObservationResult> approving =
        m_context.activity->approveObservation(token, baseURL, authToken, item.id, std::nullopt);
    const ActivityViewModel::ApproveObservationResult result = co_await token.task(std::move(approving));
    const InboxActionOutcome outcome = InboxActionOutcome::forApproveResult(item, result);
    QCoro::Task<> applying = applyInboxOutcome(token, item, outcome);
    co_await token.task(std::move(applying));
}

QCoro::Task<> InboxActions::applyInboxOutcome(CancelToken token, ProactiveInboxItem item, InboxActionOutcome outcome)
{
    const QPointer<AppState> state = m_context.appState;
    if (outcome.open == InboxActionOutcome::OpenTarget::conversation && outcome.conversation && state) {
        QCoro::Task<> opening = AppCommands::invokeAsync(state->commands()->onOpenConversation, *outcome.conversation);
        co_await token.task(std::move(opening));
    } else if (outcome.open == InboxActionOutcome::OpenTarget::approvedWork) {
        QCoro::Task<> opening = openApprovedWork(token, item, outcome.threadID);
        co_await token.task(std::move(opening));
        if (outcome.openKanbanForThread && state)
            AppCommands::invoke(state->commands()->onOpenKanbanForConversation, outcome.threadID, std::optional<QString>());
    } else if (outcome.open == InboxActionOutcome::OpenTarget::kanbanBoard && state) {
        state->setKanbanPresented(true);
    }
    if (outcome.removeItem && outcome.removeBeforeText)
        removeInboxItem(item);
    if (outcome.text)
        showStatus(*outcome.text, outcome.severity);
    if (outcome.removeItem && !outcome.removeBeforeText)
        removeInboxItem(item);
    if (outcome.closePopover)
        setShowInboxPopover(false);
    if (outcome.urlToOpen)
        MessageLinkOpener::open(QUrl(*outcome.urlToOpen));
}

QCoro::Task<> InboxActions::openApprovedWork(CancelToken token, ProactiveInboxItem item, QString threadID)
{
    const QPointer<AppState> state = m_context.appState;
    if (!state)
        co_return;
    for (const Conversation& conversation : state->conversations) {
        if (conversation.threadID != threadID)
            continue;
        state->selectedThreadID = threadID;
        if (m_context.selectConversation)
            m_context.selectConversation(conversation);
        co_return;
    }
    const Conversation opened =
        InboxActionOutcome::approvedWorkConversation(item, threadID, QDateTime::currentDateTimeUtc());
    QCoro::Task<> opening = AppCommands::invokeAsync(state->commands()->onOpenConversation, opened);
    co_await token.task(std::move(opening));
}

// MARK: housekeeping of inbox items and notes

void InboxActions::dismissInboxItem(const ProactiveInboxItem& item)
{
    const QString token = authToken();
    const std::optional<QUrl> url = baseURL();
    if (!url) {
        showStatus(QStringLiteral("Connect to the backend to dismiss this item."), TrustSeverity::warn);
        return;
    }
    const QUrl normalized = loopbackNormalizedURL(*url);
    startTask([this, item, normalized, token](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<bool> dismissing =
            CaptureOperations::run(m_context.operations->dismissActionCard, false, cancel, normalized, token, item);
        const bool dismissed = co_await cancel.task(std::move(dismissing));
        if (!dismissed)
            reportNoteFailure(QStringLiteral("Failed to dismiss inbox item"), item.id, QStringLiteral("Could not dismiss the item."));
    });
}

void InboxActions::fileInboxItem(const ProactiveInboxItem& item, const CaptureProject& project,
                                 NoteConfirmation confirmation)
{
    const std::optional<QUrl> url = baseURL();
    if (!url) {
        if (confirmation)
            confirmation(false);
        return;
    }
    const QString token = authToken();
    const QString projectID = project.id;
    startTask([this, item, url = *url, token, projectID, confirmation](CancelToken cancel) -> QCoro::Task<> {
        InboxNoteConfirmationOnce confirm(confirmation);
        bool filed = false;
        // Only a capture the model knows is filed; anything else fails without a request.
        const CaptureOperations& operations = *m_context.operations;
        const bool known = operations.captureItem && operations.captureItem(item.id).has_value();
        if (known) {
            QCoro::Task<bool> filing =
                CaptureOperations::run(operations.fileCapture, false, cancel, url, token, item.id, projectID, QString());
            filed = co_await cancel.task(std::move(filing));
        }
        if (!filed)
            reportNoteFailure(QStringLiteral("Failed to file inbox item"), item.id, QStringLiteral("Could not file the note."));
        confirm.report(filed);
    });
}

void InboxActions::createInboxProject(const QString& name, const std::optional<ProactiveInboxItem>& item)
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return;
    const QString token = authToken();
    startTask([this, name, item, url = *url, token](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<std::optional<CaptureProject>> creating = CaptureOperations::run(
            m_context.operations->createCaptureProject, std::optional<CaptureProject>(), cancel, url, token, name);
        const std::optional<CaptureProject> project = co_await cancel.task(std::move(creating));
        if (!project || !item)
            co_return;
        QCoro::Task<bool> filing = CaptureOperations::run(m_context.operations->fileCapture, false, cancel, url, token,
                                                          item->id, project->id, QString());
        co_await cancel.task(std::move(filing)); // its result is the model's to report
    });
}

void InboxActions::moveNote(const ProactiveInboxItem& item, const CaptureProject& project, const QString& folderPath)
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return;
    const QString token = authToken();
    startTask([this, url = *url, token, item, project, folderPath](CancelToken cancel) {
        return runMoveNote(cancel, url, token, item, project, folderPath);
    });
}

QCoro::Task<> InboxActions::runMoveNote(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                        CaptureProject project, QString folderPath)
{
    QCoro::Task<bool> moving = CaptureOperations::run(m_context.operations->fileCapture, false, token, baseURL, authToken,
                                                      item.id, project.id, folderPath);
    const bool moved = co_await token.task(std::move(moving));
    if (!moved)
        reportNoteFailure(QStringLiteral("Failed to move note"), item.id, QStringLiteral("Could not move the note."));
    reloadSelectedVaultProject();
}

void InboxActions::archiveInboxItem(const ProactiveInboxItem& item, NoteConfirmation confirmation)
{
    launchNoteAction(item, NoteAction::archive, std::move(confirmation));
}

void InboxActions::unfileNote(const ProactiveInboxItem& item)
{
    launchNoteAction(item, NoteAction::unfile);
}

void InboxActions::processInboxItem(const ProactiveInboxItem& item)
{
    launchNoteAction(item, NoteAction::process);
}

void InboxActions::unarchiveInboxItem(const ProactiveInboxItem& item, NoteConfirmation confirmation)
{
    launchNoteAction(item, NoteAction::unarchive, std::move(confirmation));
}

void InboxActions::deleteNote(const ProactiveInboxItem& item)
{
    launchNoteAction(item, NoteAction::deleteNote);
}

void InboxActions::restoreNote(const ProactiveInboxItem& item)
{
    launchNoteAction(item, NoteAction::restore);
}

void InboxActions::launchNoteAction(const ProactiveInboxItem& item, NoteAction action, NoteConfirmation confirmation)
{
    const std::optional<QUrl> url = baseURL();
    // Unarchive, delete and restore act on captures only; anything else fails without a request.
    const bool capturesOnly =
        action == NoteAction::unarchive || action == NoteAction::deleteNote || action == NoteAction::restore;
    if ((capturesOnly && item.itemType != QLatin1String("capture")) || !url) {
        if (confirmation)
            confirmation(false);
        return;
    }
    const QString token = authToken();
    startTask([this, url = *url, token, item, action, confirmation](CancelToken cancel) {
        return runNoteAction(cancel, url, token, item, action, confirmation);
    });
}

QCoro::Task<> InboxActions::runNoteAction(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                          NoteAction action, NoteConfirmation confirmation)
{
    InboxNoteConfirmationOnce confirm(std::move(confirmation));
    if (action == NoteAction::restore) {
        QCoro::Task<std::optional<ProactiveInboxItem>> restoring = CaptureOperations::run(
            m_context.operations->restoreCapture, std::optional<ProactiveInboxItem>(), token, baseURL, authToken, item.id);
        const std::optional<ProactiveInboxItem> restored = co_await token.task(std::move(restoring));
        confirm.report(restored.has_value());
        if (restored)
            showRestoredNote(*restored);
        else
            showStatus(QStringLiteral("Could not restore the note."), TrustSeverity::warn);
        co_return;
    }
    // The request each action sends and what its failure logs and shows.
    struct Step
    {
        CaptureOperations::Operation<bool, QString> CaptureOperations::*operation;
        const char* logText;
        const char* bannerText;
    };
    const Step step = [action]() -> Step {
        switch (action) {
        case NoteAction::unfile:
            return {&CaptureOperations::unfileCapture, "Failed to unfile note", "Could not move the note to All Notes."};
        case NoteAction::archive:
            return {&CaptureOperations::archiveCapture, "Failed to archive inbox item", "Could not archive the note."};
        case NoteAction::unarchive:
            return {&CaptureOperations::unarchiveCapture, "Failed to unarchive inbox item",
                    "Could not move the note back to On my mind."};
        case NoteAction::deleteNote:
            return {&CaptureOperations::deleteCapture, "Failed to delete note", "Could not delete the note."};
        case NoteAction::process:
        case NoteAction::restore:
            break;
        }
        return {&CaptureOperations::processCaptures, "Failed to process inbox item", "Could not process the note."};
    }();
    QCoro::Task<bool> running =
        CaptureOperations::run(m_context.operations->*step.operation, false, token, baseURL, authToken, item.id);
    const bool done = co_await token.task(std::move(running));
    confirm.report(done);
    if (!done)
        reportNoteFailure(QString::fromLatin1(step.logText), item.id, QString::fromLatin1(step.bannerText));
    switch (action) {
    case NoteAction::unfile:
        reloadSelectedVaultProject();
        break;
    case NoteAction::archive:
    case NoteAction::deleteNote:
        if (done && m_context.vaultSession && m_context.vaultSession->selectedNoteID() == item.id)
            m_context.vaultSession->setSelectedNoteID(std::nullopt);
        break;
    case NoteAction::process:
        if (done && m_context.activity) {
            QCoro::Task<> reloading = m_context.activity->loadInbox(token, baseURL, authToken);
            co_await token.task(std::move(reloading));
        }
        break;
    case NoteAction::unarchive:
    case NoteAction::restore:
        break;
    }
}

void InboxActions::showRestoredNote(const ProactiveInboxItem& restored)
{
    VaultWorkspaceSession* session = m_context.vaultSession;
    if (!session)
        return;
    session->setShowingRecentlyDeleted(false);
    if (restored.status == QLatin1String("archived")) {
        showStatus(tr("Note restored to Archived in On my mind.", "Vault restore archived note"), TrustSeverity::info);
        return;
    }
    QString folder = restored.section;
    while (folder.startsWith(u'/'))
        folder.remove(0, 1);
    while (folder.endsWith(u'/'))
        folder.chop(1);
    session->setSelectedProjectID(restored.projectID);
    session->setSelectedVaultFolderPath(folder);
    session->setSelectedNoteID(restored.id);
    if (m_context.reloadVault)
        m_context.reloadVault(restored.projectID);
    showStatus(QStringLiteral("Note restored."), TrustSeverity::info);
}

void InboxActions::reloadSelectedVaultProject()
{
    if (m_context.reloadVault && m_context.vaultSession)
        m_context.reloadVault(m_context.vaultSession->selectedProjectID());
}

void InboxActions::showArchivedInbox()
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return;
    startTask([this, url = *url](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<> loading =
            CaptureOperations::runVoid(m_context.operations->loadArchivedInbox, cancel, url, authToken());
        co_await cancel.task(std::move(loading));
    });
}

void InboxActions::showRecentlyDeleted()
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return;
    startTask([this, url = *url](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<> loading =
            CaptureOperations::runVoid(m_context.operations->loadDeletedVaultItems, cancel, url, authToken());
        co_await cancel.task(std::move(loading));
    });
}

// MARK: captures from outside

void InboxActions::handleQuickCaptureIntent(const QVariantMap& userInfo)
{
    const QVariant body = userInfo.value(QStringLiteral("body"));
    if (body.typeId() != QMetaType::QString)
        return;
    const QString text = body.toString();
    startTask([this, text](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> posting = postShortcutCapture(text);
        co_await token.task(std::move(posting));
    });
}

QCoro::Task<> InboxActions::postShortcutCapture(QString text)
{
    const QString note = InboxService::quickCaptureNote(text);
    if (note.isEmpty())
        co_return;
    const std::optional<QUrl> url = baseURL();
    // A note that cannot go out is never dropped silently: the user learns it was not kept.
    if (!url || authToken().isEmpty()) {
        qCWarning(lcContentView) << "Quick capture not posted: the backend is not connected";
        showStatus(QStringLiteral("Connect to the backend to save this note."), TrustSeverity::warn);
        co_return;
    }
    const BackendConnection connection{m_context.endpoint, *url};
    CancelToken token = m_token;
    try {
        QCoro::Task<bool> posting = m_service.postQuickCapture(token, connection, note);
        const bool saved = co_await token.task(std::move(posting));
        if (!saved)
            showStatus(QStringLiteral("Could not save the note."), TrustSeverity::warn);
        // The inbox shows what the backend now holds, whatever the answer was.
        const std::optional<QUrl> current = baseURL();
        if (!current || !m_context.activity)
            co_return;
        QCoro::Task<> loading = m_context.activity->loadInbox(token, *current, authToken());
        co_await token.task(std::move(loading));
    } catch (const TaskCancelled&) {
    }
}
