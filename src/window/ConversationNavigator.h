#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <optional>

class BackendEndpoint;
class ConversationListModel;
class ConversationSelection;
class ConversationTabs;

// Brings a conversation, or one of its branch tabs, into view from a thread id (activity, Results,
// a search hit). A thread that is not listed is looked up as a branch of its root; what cannot be
// opened is said in an alert.
class ConversationNavigator : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        const ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        ConversationTabs* tabs = nullptr;
        BackendEndpointRef endpoint;
        std::function<void(const QString& title, const QString& message)> alert;
        // Starts an action of the window that nobody waits for.
        std::function<void(std::function<QCoro::Task<>(CancelToken)> body)> launch;
        // The main chat scrolls to a message of the shown thread.
        std::function<void(int messageIndex)> scrollChatTo;
    };

    explicit ConversationNavigator(Context context, QObject* parent = nullptr);

    // Opens the thread's conversation and selects its tab. `onFailure` runs when nothing could be
    // opened (also when cancelled), `onOpened` once the tab is selected.
    QCoro::Task<> openConversation(CancelToken token, QString threadID, std::optional<QString> rootThreadID,
                                   std::function<void()> onFailure = {}, std::function<void()> onOpened = {});
    // The same as a task of its own.
    void startOpenConversation(const QString& threadID, const std::optional<QString>& rootThreadID,
                               std::function<void()> onFailure = {}, std::function<void()> onOpened = {});
    // The hint, else the thread itself when listed, else its parent as the backend knows it.
    QCoro::Task<QString> resolveRootThreadID(CancelToken token, QString threadID, std::optional<QString> rootHint);

    // A search hit: its conversation, its tab once the branches are in, then its message.
    void openSearchResult(const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID);
    const std::optional<int>& scrollToMessageIndex() const { return m_scrollToMessageIndex; }

private:
    void activateSelectedTab(const std::function<void()>& onOpened);

    Context m_context;
    const ConversationService m_service;
    std::optional<int> m_scrollToMessageIndex;
    std::list<OwnedTask> m_openings; // they may overlap
};
