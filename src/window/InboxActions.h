#pragma once

#include "activity/CaptureOperations.h"
#include "activity/CaptureProject.h"
#include "activity/InboxService.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "app/Conversation.h"
#include "app/TrustSeverity.h"
#include "design/MotionAnimation.h"
#include "platform/OwnedTask.h"
#include "window/InboxActionOutcome.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <list>
#include <optional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class TopControlButtons;
class VaultWorkspaceSession;
class QWidget;

// The main window's inbox: the "On my mind" panel and its popover flag, Discuss and Approve,
// the housekeeping of notes (file, archive, delete, restore, …) and notes captured from outside.
// Each action reads the backend's address when the user acts and reports failures as a status.
class InboxActions : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* motionPreferenceKey = "kavo_motion_preference";

    // What the actions need of the window.
    struct Context
    {
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<ActivityViewModel> activity;
        QPointer<VaultWorkspaceSession> vaultSession;
        // The window's note operations (tests script them); it outlives this object's actions.
        const CaptureOperations* operations = nullptr;
        std::function<void(const QString& message, TrustSeverity severity)> showStatus;
        // The row of top controls shown now, whose popover holds the cards.
        std::function<TopControlButtons*()> topControls;
        // Makes the conversation the selected one (its row and its tab).
        std::function<void(const Conversation& conversation)> selectConversation;
        std::function<void(const QString& projectID)> reloadVault;
    };

    // Completion of Discuss or Approve; called exactly once, on the GUI thread.
    using Completion = std::function<void()>;
    // Reports whether the backend confirmed a note change; called once, also when nothing was sent.
    using NoteConfirmation = std::function<void(bool)>;

    InboxActions(Context context, QObject* parent = nullptr);
    ~InboxActions() override;

    bool showInboxPopover() const { return m_showInboxPopover; }
    // Opening the popover reloads the inbox.
    void setShowInboxPopover(bool show);
    // The panel over the activity model, its actions bound to these.
    QWidget* makeInboxView();

    void discussInboxItem(const ProactiveInboxItem& item, Completion completion);
    void approveInboxItem(const ProactiveInboxItem& item, Completion completion);
    // Takes the item out of the inbox, its card fading out with the removal animation.
    void removeInboxItem(const ProactiveInboxItem& item);
    // A spring (0.34 s, no bounce), or the 0.08 s linear fade under reduced or calm motion.
    static MotionAnimation inboxRemovalAnimation(bool reduceMotion, const QString& rawMotionPref);
    void dismissInboxItem(const ProactiveInboxItem& item);

    void fileInboxItem(const ProactiveInboxItem& item, const CaptureProject& project, NoteConfirmation confirmation = {});
    void createInboxProject(const QString& name, const std::optional<ProactiveInboxItem>& item);
    void moveNote(const ProactiveInboxItem& item, const CaptureProject& project, const QString& folderPath);
    void archiveInboxItem(const ProactiveInboxItem& item, NoteConfirmation confirmation = {});
    void unfileNote(const ProactiveInboxItem& item);
    void processInboxItem(const ProactiveInboxItem& item);
    // Un-archive, delete and restore take captures only; anything else answers false at once.
    void unarchiveInboxItem(const ProactiveInboxItem& item, NoteConfirmation confirmation = {});
    void deleteNote(const ProactiveInboxItem& item);
    void restoreNote(const ProactiveInboxItem& item);
    void showArchivedInbox();
    void showRecentlyDeleted();

    // A note captured from outside ("body" of the intent), kept or reported, never dropped silently.
    void handleQuickCaptureIntent(const QVariantMap& userInfo);
    QCoro::Task<> postShortcutCapture(QString text);

signals:
    void showInboxPopoverChanged();

private:
    enum class NoteAction { unfile, archive, process, unarchive, deleteNote, restore };

    std::optional<QUrl> baseURL() const;
    QString authToken() const;
    void showStatus(const QString& message, TrustSeverity severity) const;
    void startTask(std::function<QCoro::Task<>(CancelToken)> body);
    void reloadInbox();
    void reportNoteFailure(const QString& logText, const QString& itemID, const QString& bannerText);
    void animateInboxCardRemoval(const QString& itemID);
    void launchNoteAction(const ProactiveInboxItem& item, NoteAction action, NoteConfirmation confirmation = {});
    QCoro::Task<> runInboxEngage(CancelToken token, ProactiveInboxItem item, BackendConnection connection,
                                 Completion completion);
    QCoro::Task<> runInboxApprove(CancelToken token, ProactiveInboxItem item, QUrl baseURL, QString authToken,
                                  Completion completion);
    QCoro::Task<> applyInboxOutcome(CancelToken token, ProactiveInboxItem item, InboxActionOutcome outcome);
    QCoro::Task<> openApprovedWork(CancelToken token, ProactiveInboxItem item, QString threadID);
    QCoro::Task<> runNoteAction(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                                NoteAction action, NoteConfirmation confirmation);
    // A restored note comes to the front where it was filed.
    void showRestoredNote(const ProactiveInboxItem& restored);
    void reloadSelectedVaultProject();
    QCoro::Task<> runMoveNote(CancelToken token, QUrl baseURL, QString authToken, ProactiveInboxItem item,
                              CaptureProject project, QString folderPath);

    const Context m_context;
    const InboxService m_service;
    bool m_showInboxPopover = false;
    // Work started through the public coroutines runs on this token.
    CancelToken m_token;
    // Actions nobody waits for; they may overlap, and each runs to its end.
    std::list<OwnedTask> m_tasks;
};
