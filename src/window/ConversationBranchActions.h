#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "window/ContentViewActionHooks.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BackendEndpoint;
class ConversationListModel;
class ConversationSelection;
class ConversationTabs;

// A deleted branch tab that "Reopen Closed Tab" can bring back.
struct RecentlyClosedBranch
{
    QString rootID;
    QString branchID;
    QString title;
    bool operator==(const RecentlyClosedBranch&) const = default;
};

// Branches of the open conversation: creating one at a message (it opens as the last tab),
// deleting one for good after a confirmation (it is remembered among the recently closed), and
// bringing back the most recently closed one.
class ConversationBranchActions : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecentlyClosedBranches = 20;

    struct Context
    {
        const ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        ConversationTabs* tabs = nullptr;
        BackendEndpointRef endpoint;
        ContentViewActionHooks hooks;
        // A failed creation's text, shown once on the status line.
        std::function<void(const QString& message)> reportCreationError;
        // The recently closed list changed (the window's command availability reads it).
        std::function<void()> recentlyClosedChanged;
        // A navigation failure's modal alert.
        std::function<void(const QString& title, const QString& message)> alert;
    };

    explicit ConversationBranchActions(Context context, QObject* parent = nullptr);
    ~ConversationBranchActions() override;

    // Setting the id opens the delete confirmation.
    const std::optional<QString>& branchToClose() const { return m_branchToClose; }
    void setBranchToClose(const std::optional<QString>& threadID);
    void confirmDeleteBranch();
    void cancelDeleteBranch();
    QCoro::Task<> deleteBranch(QString threadID);

    // Starts branching the thread at a message; nothing for an empty thread id.
    void createBranch(const QString& parentThreadID, int messageIndex);
    // The chat's branch request: a branch of the root tab's thread (else the selected one's).
    void createBranchOfRootTab(int messageIndex);
    QCoro::Task<> runBranchCreation(QString parentThreadID, int messageIndex);

    const QList<RecentlyClosedBranch>& recentlyClosedBranches() const { return m_recentlyClosed; }
    void pushRecentlyClosedBranch(const RecentlyClosedBranch& branch);
    // Takes the newest closed branch off the list and, with a backend to ask, reopens it.
    void reopenClosedTab();
    QCoro::Task<> reopenClosedBranch(CancelToken token, QString rootID, QString branchID, QString title);

private:
    void showDeleteConfirmation();

    Context m_context;
    const ConversationService m_service;
    std::optional<QString> m_branchToClose;
    QList<RecentlyClosedBranch> m_recentlyClosed; // oldest first
    CancelToken m_token; // cancelled with this object
};
