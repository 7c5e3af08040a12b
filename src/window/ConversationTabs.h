#pragma once

#include "app/BackendEndpointRef.h"
#include "app/Conversation.h"
#include "platform/OwnedTask.h"
#include "window/ContentViewListRules.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BackendEndpoint;
class ConversationListModel;
class ConversationSelection;
class TrackedTaskSlot;

// The tabs of the open conversation: its root thread first, then its branch threads in the
// backend's order, with the branches' titles and dates. Opening another conversation shows its
// root tab alone at once, tells the backend the thread now in front and loads the branches; a
// newer load drops an older reply. Selecting a tab keeps the root's conversation the selected row.
class ConversationTabs : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        const ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        BackendEndpointRef endpoint;
        // The main chat follows the selected tab.
        std::function<void()> followCurrentTab;
    };

    explicit ConversationTabs(Context context, QObject* parent = nullptr);

    const QStringList& threadIDs() const { return m_threadIDs; }
    int selectedIndex() const { return m_selectedIndex; }
    const QHash<QString, BranchMetadataEntry>& branchMetadata() const { return m_branchMetadata; }
    // The selected tab's thread; empty when no tab is selected.
    QString currentThreadID() const;
    QString rootThreadID() const { return m_threadIDs.value(0); }
    // From the list, else the Trash, else the branch metadata.
    std::optional<Conversation> findConversation(const QString& threadID) const;
    // The list the conversations are found in.
    const ConversationListModel* listModel() const { return m_context.list; }

    // A conversation was opened: unless its tabs are shown already, its root tab alone, then
    // the announcement and the branch load.
    void showConversation(const Conversation& conversation);
    // Selects a tab and announces its thread; the root's conversation becomes the selected row.
    void selectTab(int index);
    // The strip's pick: the same without the announcement.
    void pickTab(int index);
    void selectBranchTab(const QString& threadID);
    // The root tab alone, its conversation selected as it is (navigation to a listed conversation).
    void openAlone(const Conversation& root);
    // No conversation open: no tabs.
    void closeAll();

    // Branch tab changes of the branch actions: a deleted branch leaves the tabs and the
    // metadata; the selection then moves back inside the tabs; a new branch becomes the
    // selected last tab.
    void dropBranch(const QString& threadID);
    void clampSelection();
    void addBranch(const Conversation& branch);
    void retitleBranch(const QString& threadID, const QString& title);
    // Points the chat at the selected tab, and that with telling the window.
    void followCurrentTab() { m_context.followCurrentTab(); }
    void followAndNotify();

    // The branch load of a root thread (a newer one cancels it), waiting for it, and both.
    quint64 startBranchLoad(const QString& rootThreadID);
    QCoro::Task<> waitForBranchLoad(CancelToken token, quint64 run);
    QCoro::Task<> loadBranches(CancelToken token, QString rootThreadID);
    // Waits for the load of `rootThreadID` under way (showing a conversation just started
    // it), or starts one.
    QCoro::Task<> joinBranchLoad(CancelToken token, QString rootThreadID);
    // Tells the backend the thread now in front (a newer announcement cancels it); nobody waits.
    void announce(const QString& threadID);
    QCoro::Task<> announceCurrentThread(CancelToken token, QString threadID);

signals:
    void tabsChanged();

private:
    // One branch load: the tabs and metadata rebuilt from the backend's branch list.
    QCoro::Task<> runBranchLoad(CancelToken token, QString rootThreadID);

    Context m_context;
    const ConversationService m_service;
    QStringList m_threadIDs;
    int m_selectedIndex = 0;
    QHash<QString, BranchMetadataEntry> m_branchMetadata;
    TrackedTaskSlot* m_branchLoads = nullptr;
    QString m_branchLoadRoot;
    quint64 m_branchLoadRun = 0;
    OwnedTask m_announceTask;
};
