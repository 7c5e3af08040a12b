#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class BackendEndpoint;
class ConversationListModel;
class ConversationSelection;
class ConversationTabs;
class SidebarListState;
class TrackedTaskSlot;

// Brings the window's copy of the conversation store in step with the backend in one pass: the
// list, the Trash, the folders and sidebar order, then the tabs and the selection. An empty reply
// replaces nothing once a list has been shown: it is logged and fetched again a few times.
class ConversationListLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* quickFolderIDKey = "kavo_quick_folder_id";
    // Retries after empty list replies between two non-empty ones, and their spacing.
    static constexpr int maxEmptyListRetries = 8;
    static constexpr std::chrono::milliseconds emptyListRetryDelay{2000};

    struct Context
    {
        ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        ConversationTabs* tabs = nullptr;
        SidebarListState* sidebar = nullptr; // the open folders
        BackendEndpointRef endpoint;
        // While the Trash is being emptied, a load leaves it alone.
        std::function<bool()> emptyTrashInFlight;
        // An empty list was applied: the main chat lets go of its thread.
        std::function<void()> detachChat;
    };

    explicit ConversationListLoader(Context context, QObject* parent = nullptr);

    // Starts the tracked load, cancelling the one before; returns its run.
    quint64 restart();
    // Starts the tracked load and returns once it (or a later one) has ended.
    QCoro::Task<> reload(CancelToken token);

    bool loadedOnce() const { return m_loadedOnce; }
    bool isLoading() const;
    int emptyRetryCount() const { return m_emptyRetryCount; }
    // How many loads have sent their list request.
    quint64 loadsStarted() const { return m_loadsStarted; }

private:
    QCoro::Task<> load(CancelToken token);
    void scheduleEmptyRetry();

    Context m_context;
    const ConversationService m_service;
    TrackedTaskSlot* m_loads = nullptr;
    bool m_loadedOnce = false;
    quint64 m_loadsStarted = 0;
    quint64 m_lastApplied = 0;
    int m_emptyRetryCount = 0;
    OwnedTask m_emptyRetryTask;
};
