#include "window/ContentView.h"

#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxView.h"
#include "app/AppState.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "design/RestingOpacityEffect.h"
#include "design/TopControlButtons.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "platform/Log.h"
#include "text/MessageLinkOpener.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentViewLog.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

namespace {

const QString& inboxNeedsBackendForDismissText()
{
    static const QString text = QStringLiteral("Connect to the backend to dismiss this item.");
    return text;
}

// The path of Discuss: the engage route of the item's collection.
QUrl inboxEngageURL(const QUrl& baseURL, const ProactiveInboxItem& item)
{
    if (item.itemType == QLatin1String("capture"))
        return appendingPathSegment(appendingPathSegment(appendingPathSegment(baseURL, QStringLiteral("captures")),
                                                         pathIDOrInvalid(item.id)),
                                    QStringLiteral("engage"));
    if (item.itemType == QLatin1String("action_card"))
        return appendingPathSegment(appendingPathSegment(appendingPathSegment(baseURL, QStringLiteral("action_cards")),
                                                         pathIDOrInvalid(item.id)),
                                    QStringLiteral("engage"));
    return appendingPathSegments(baseURL, QStringLiteral("proactive/engage"));
}

// Answers a note confirmation exactly once: with the outcome, or false when the run ends
// without one (no backend, cancelled), so a panel counting answers never waits for good.
class InboxNoteConfirmationOnce
{
public:
    explicit InboxNoteConfirmationOnce(ContentView::NoteConfirmation confirmation)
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
        const ContentView::NoteConfirmation confirmation = std::move(m_confirmation);
        m_confirmation = nullptr;
        confirmation(confirmed);
    }

private:
    ContentView::NoteConfirmation m_confirmation;
};

} // namespace

QWidget* ContentView::makeInboxView()
{
    ProactiveInboxView::Callbacks callbacks;
    const QPointer<ContentView> self = this;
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
    auto* view = ProactiveInboxView::forModel(m_activity, std::move(callbacks));
    view->setObjectName(QStringLiteral("proactiveInboxView"));
    return view;
}

void ContentView::setShowInboxPopover(bool show)
{
    if (m_showInboxPopover == show)
        return;
    const bool old = m_showInboxPopover;
    m_showInboxPopover = show;
    emit showInboxPopoverChanged();
    syncInboxPopover();
    handleInboxPopoverChange(old, show);
}

MotionAnimation ContentView::inboxRemovalAnimation(bool reduceMotion, const QString& rawMotionPref)
{
    if (reduceMotion || rawMotionPref == QLatin1String("calm"))
        return MotionAnimation::linear(0.08);
    return MotionAnimation::spring(0.34, 1.0);
}

void ContentView::removeInboxItem(const ProactiveInboxItem& item)
{
    animateInboxCardRemoval(item.id);
    m_activity->removeInboxItem(item.id);
}

void ContentView::animateInboxCardRemoval(const QString& itemID)
{
    TopControlButtons* controls = currentTopControls();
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

void ContentView::reportNoteFailure(const QString& logText, const QString& itemID, const QString& bannerText)
{
    qCCritical(lcContentView).noquote() << logText << Log::privateValue(itemID);
    showInlineStatus(bannerText, TrustSeverity::warn);
}

// MARK: Discuss

void ContentView::discussInboxItem(const ProactiveInboxItem& item, InboxCompletion completion)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL) {
        showInlineStatus(QStringLiteral("Connect to the backend to discuss this item."), TrustSeverity::warn);
        if (completion)
            completion();
        return;
    }
    BackendRequest request = makeBackendRequest(BackendConnection{m_endpoint, *baseURL}, inboxEngageURL(*baseURL, item), "POST");
    if (item.itemType == QLatin1String("proactive")) {
        QJsonObject body;
        body.insert(QStringLiteral("item_id"), item.id);
        request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    startWindowTask([this, item, request, completion](CancelToken token) {
        return runInboxEngage(token, item, request, completion);
    });
}

QCoro::Task<> ContentView::runInboxEngage(CancelToken token, ProactiveInboxItem item, BackendRequest request,
                                          InboxCompletion completion)
{
    // The completion runs once however the action ends, also when the window goes first.
    const auto completeOnce = qScopeGuard([completion] {
        if (completion)
            QMetaObject::invokeMethod(qApp, completion, Qt::QueuedConnection);
    });
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    std::optional<int> status = reply.status;
    if (!status && reply.sent && !reply.error)
        status = 0; // an answer that is not HTTP
    if (!status)
        qCCritical(lcContentView).noquote() << "Engage error:" << Log::privateValue(reply.error.value_or(QString()));
    const InboxActionOutcome outcome = InboxActionOutcome::forDiscussReply(item.itemType, status, reply.data);
    if (outcome.logAgentBusy)
        qCInfo(lcContentView) << "Engage rejected: agent busy";
    QCoro::Task<> applying = applyInboxOutcome(token, item, outcome);
    co_await token.task(std::move(applying));
}

// MARK: Approve

void ContentView::approveInboxItem(const ProactiveInboxItem& item, InboxCompletion completion)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL) {
        showInlineStatus(QStringLiteral("Connect to the backend to approve this."), TrustSeverity::warn);
        if (completion)
            completion();
        return;
    }
    const QUrl url = loopbackNormalizedURL(*baseURL);
    const QString token = backendAuthToken();
    startWindowTask([this, item, url, token, completion](CancelToken cancel) {
        return runInboxApprove(cancel, item, url, token, completion);
    });
}

QCoro::Task<> ContentView::runInboxApprove(CancelToken token, ProactiveInboxItem item, QUrl baseURL, QString authToken,
                                           InboxCompletion completion)
{
    const auto completeOnce = qScopeGuard([completion] {
        if (completion)
            QMetaObject::invokeMethod(qApp, completion, Qt::QueuedConnection);
    });
    QCoro::Task<ActivityViewModel::ApproveObservationResult> approving =
        m_activity->approveObservation(token, baseURL, authToken, item.id, std::nullopt);
    const ActivityViewModel::ApproveObservationResult result = co_await token.task(std::move(approving));
    const InboxActionOutcome outcome = InboxActionOutcome::forApproveResult(item, result);
    QCoro::Task<> applying = applyInboxOutcome(token, item, outcome);
    co_await token.task(std::move(applying));
}

QCoro::Task<> ContentView::applyInboxOutcome(CancelToken token, ProactiveInboxItem item, InboxActionOutcome outcome)
{
    if (outcome.open == InboxActionOutcome::OpenTarget::conversation && outcome.conversation && m_appState) {
        QCoro::Task<> opening = AppState::invokeAsync(m_appState->onOpenConversation, *outcome.conversation);
        co_await token.task(std::move(opening));
    } else if (outcome.open == InboxActionOutcome::OpenTarget::approvedWork) {
        QCoro::Task<> opening = openApprovedWork(token, item, outcome.threadID);
        co_await token.task(std::move(opening));
        if (outcome.openKanbanForThread && m_appState)
            AppState::invoke(m_appState->onOpenKanbanForConversation, outcome.threadID, std::optional<QString>());
    } else if (outcome.open == InboxActionOutcome::OpenTarget::kanbanBoard && m_appState) {
        m_appState->setKanbanPresented(true);
    }
    if (outcome.removeItem && outcome.removeBeforeText)
        removeInboxItem(item);
    if (outcome.text)
        showInlineStatus(*outcome.text, outcome.severity);
    if (outcome.removeItem && !outcome.removeBeforeText)
        removeInboxItem(item);
    if (outcome.closePopover)
        setShowInboxPopover(false);
    if (outcome.urlToOpen)
        MessageLinkOpener::open(QUrl(*outcome.urlToOpen));
}

QCoro::Task<> ContentView::openApprovedWork(CancelToken token, ProactiveInboxItem item, QString threadID)
{
    if (!m_appState)
        co_return;
    for (const Conversation& conversation : m_appState->conversations) {
        if (conversation.threadID != threadID)
            continue;
        m_appState->selectedThreadID = threadID;
        setSelectedConversation(conversation);
        setSelectedConversationIDs({threadID});
        co_return;
    }
    const Conversation opened =
        InboxActionOutcome::approvedWorkConversation(item, threadID, QDateTime::currentDateTimeUtc());
    QCoro::Task<> opening = AppState::invokeAsync(m_appState->onOpenConversation, opened);
    co_await token.task(std::move(opening));
}

// MARK: housekeeping of inbox items and notes

void ContentView::dismissInboxItem(const ProactiveInboxItem& item)
{
    const QString token = backendAuthToken();
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL) {
        showInlineStatus(inboxNeedsBackendForDismissText(), TrustSeverity::warn);
        return;
    }
    const QUrl url = loopbackNormalizedURL(*baseURL);
    startWindowTask([this, item, url, token](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<bool> dismissing =
            CaptureOperations::run(m_captureOperations.dismissActionCard, false, cancel, url, token, item);
        const bool dismissed = co_await cancel.task(std::move(dismissing));
        if (!dismissed)
            reportNoteFailure(QStringLiteral("Failed to dismiss inbox item"), item.id, QStringLiteral("Could not dismiss the item."));
    });
}

void ContentView::fileInboxItem(const ProactiveInboxItem& item, const CaptureProject& project,
                                NoteConfirmation confirmation)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL) {
        if (confirmation)
            confirmation(false);
        return;
    }
    const QUrl url = *baseURL;
    const QString token = backendAuthToken();
    const QString projectID = project.id;
    startWindowTask([this, item, url, token, projectID, confirmation](CancelToken cancel) -> QCoro::Task<> {
        InboxNoteConfirmationOnce confirm(confirmation);
        bool filed = false;
        // Only a capture the model knows is filed; anything else fails without a request.
        const bool known = m_captureOperations.captureItem && m_captureOperations.captureItem(item.id).has_value();
        if (known) {
            QCoro::Task<bool> filing = CaptureOperations::run(m_captureOperations.fileCapture, false, cancel, url, token,
                                                              item.id, projectID, QString());
            filed = co_await cancel.task(std::move(filing));
        }
        if (!filed)
            reportNoteFailure(QStringLiteral("Failed to file inbox item"), item.id, QStringLiteral("Could not file the note."));
        confirm.report(filed);
    });
}

void ContentView::createInboxProject(const QString& name, const std::optional<ProactiveInboxItem>& item)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        return;
    const QUrl url = *baseURL;
    const QString token = backendAuthToken();
    startWindowTask([this, name, item, url, token](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<std::optional<CaptureProject>> creating = CaptureOperations::run(
            m_captureOperations.createCaptureProject, std::optional<CaptureProject>(), cancel, url, token, name);
        const std::optional<CaptureProject> project = co_await cancel.task(std::move(creating));
        if (!project || !item)
            co_return;
        QCoro::Task<bool> filing = CaptureOperations::run(m_captureOperations.fileCapture, false, cancel, url, token,
                                                          item->id, project->id, QString());
        co_await cancel.task(std::move(filing)); // its result is the model's to report
    });
}

void ContentView::launchMoveNote(const ProactiveInboxItem& item, const CaptureProject& project, const QString& folderPath)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        return;
    const QUrl url = *baseURL;
    const QString token = backendAuthToken();
    startWindowTask([this, url, token, item, project, folderPath](CancelToken cancel) {
        return runMoveNote(cancel, url, token, item, project, folderPath);
    });
}

QCoro::Task<> ContentView::runMoveNote(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                       CaptureProject project, QString folderPath)
{
    QCoro::Task<bool> moving = CaptureOperations::run(m_captureOperations.fileCapture, false, token, baseURL, authToken,
                                                      item.id, project.id, folderPath);
    const bool moved = co_await token.task(std::move(moving));
    if (!moved)
        reportNoteFailure(QStringLiteral("Failed to move note"), item.id, QStringLiteral("Could not move the note."));
    reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
}

void ContentView::launchNoteAction(const ProactiveInboxItem& item, NoteAction action, NoteConfirmation confirmation)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL) {
        if (confirmation)
            confirmation(false);
        return;
    }
    const QUrl url = *baseURL;
    const QString token = backendAuthToken();
    startWindowTask([this, url, token, item, action, confirmation](CancelToken cancel) {
        return runNoteAction(cancel, url, token, item, action, confirmation);
    });
}

QCoro::Task<> ContentView::runNoteAction(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                         NoteAction action, NoteConfirmation confirmation)
{
    InboxNoteConfirmationOnce confirm(std::move(confirmation));
    if (action == NoteAction::unfile) {
        QCoro::Task<bool> unfiling =
            CaptureOperations::run(m_captureOperations.unfileCapture, false, token, baseURL, authToken, item.id);
        const bool unfiled = co_await token.task(std::move(unfiling));
        confirm.report(unfiled);
        if (!unfiled)
            reportNoteFailure(QStringLiteral("Failed to unfile note"), item.id,
                              QStringLiteral("Could not move the note to All Notes."));
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
        co_return;
    }
    if (action == NoteAction::archive) {
        QCoro::Task<bool> archiving =
            CaptureOperations::run(m_captureOperations.archiveCapture, false, token, baseURL, authToken, item.id);
        const bool archived = co_await token.task(std::move(archiving));
        confirm.report(archived);
        if (!archived) {
            reportNoteFailure(QStringLiteral("Failed to archive inbox item"), item.id, QStringLiteral("Could not archive the note."));
            co_return;
        }
        if (m_vaultWorkspaceSession->selectedNoteID() == item.id)
            m_vaultWorkspaceSession->setSelectedNoteID(std::nullopt);
        co_return;
    }
    QCoro::Task<bool> processing =
        CaptureOperations::run(m_captureOperations.processCaptures, false, token, baseURL, authToken, item.id);
    const bool processed = co_await token.task(std::move(processing));
    confirm.report(processed);
    if (!processed) {
        reportNoteFailure(QStringLiteral("Failed to process inbox item"), item.id, QStringLiteral("Could not process the note."));
        co_return;
    }
    QCoro::Task<> reloading = m_activity->loadInbox(token, baseURL, authToken);
    co_await token.task(std::move(reloading));
}

void ContentView::launchCaptureAction(const ProactiveInboxItem& item, CaptureAction action, NoteConfirmation confirmation)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (item.itemType != QLatin1String("capture") || !baseURL) {
        if (confirmation)
            confirmation(false);
        return;
    }
    const QUrl url = *baseURL;
    const QString token = backendAuthToken();
    startWindowTask([this, url, token, item, action, confirmation](CancelToken cancel) {
        return runCaptureAction(cancel, url, token, item, action, confirmation);
    });
}

QCoro::Task<> ContentView::runCaptureAction(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                            CaptureAction action, NoteConfirmation confirmation)
{
    InboxNoteConfirmationOnce confirm(std::move(confirmation));
    if (action == CaptureAction::unarchive) {
        QCoro::Task<bool> unarchiving =
            CaptureOperations::run(m_captureOperations.unarchiveCapture, false, token, baseURL, authToken, item.id);
        const bool unarchived = co_await token.task(std::move(unarchiving));
        confirm.report(unarchived);
        if (!unarchived)
            reportNoteFailure(QStringLiteral("Failed to unarchive inbox item"), item.id,
                              QStringLiteral("Could not move the note back to On my mind."));
        co_return;
    }
    if (action == CaptureAction::deleteNote) {
        QCoro::Task<bool> deleting =
            CaptureOperations::run(m_captureOperations.deleteCapture, false, token, baseURL, authToken, item.id);
        const bool deleted = co_await token.task(std::move(deleting));
        confirm.report(deleted);
        if (!deleted) {
            reportNoteFailure(QStringLiteral("Failed to delete note"), item.id, QStringLiteral("Could not delete the note."));
            co_return;
        }
        if (m_vaultWorkspaceSession->selectedNoteID() == item.id)
            m_vaultWorkspaceSession->setSelectedNoteID(std::nullopt);
        co_return;
    }
    QCoro::Task<std::optional<ProactiveInboxItem>> restoring = CaptureOperations::run(
        m_captureOperations.restoreCapture, std::optional<ProactiveInboxItem>(), token, baseURL, authToken, item.id);
    const std::optional<ProactiveInboxItem> restored = co_await token.task(std::move(restoring));
    confirm.report(restored.has_value());
    if (!restored) {
        showInlineStatus(QStringLiteral("Could not restore the note."), TrustSeverity::warn);
        co_return;
    }
    m_vaultWorkspaceSession->setShowingRecentlyDeleted(false);
    if (restored->status == QLatin1String("archived")) {
        showInlineStatus(tr("Note restored to Archived in On my mind.", "Vault restore archived note"), TrustSeverity::info);
        co_return;
    }
    QString folder = restored->section;
    while (folder.startsWith(u'/'))
        folder.remove(0, 1);
    while (folder.endsWith(u'/'))
        folder.chop(1);
    m_vaultWorkspaceSession->setSelectedProjectID(restored->projectID);
    m_vaultWorkspaceSession->setSelectedVaultFolderPath(folder);
    m_vaultWorkspaceSession->setSelectedNoteID(restored->id);
    reloadVaultWorkspace(restored->projectID);
    showInlineStatus(QStringLiteral("Note restored."), TrustSeverity::info);
}

void ContentView::launchInboxRefresh(InboxRefresh refresh)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        return;
    const QUrl url = *baseURL;
    startWindowTask([this, url, refresh](CancelToken cancel) -> QCoro::Task<> {
        if (refresh == InboxRefresh::loadMore) {
            QCoro::Task<> loading = loadMoreVaultProjectCaptures(url);
            co_await cancel.task(std::move(loading));
            co_return;
        }
        const QString token = backendAuthToken();
        if (refresh == InboxRefresh::archived) {
            QCoro::Task<> loading = CaptureOperations::runVoid(m_captureOperations.loadArchivedInbox, cancel, url, token);
            co_await cancel.task(std::move(loading));
            co_return;
        }
        QCoro::Task<> loading = CaptureOperations::runVoid(m_captureOperations.loadDeletedVaultItems, cancel, url, token);
        co_await cancel.task(std::move(loading));
    });
}
