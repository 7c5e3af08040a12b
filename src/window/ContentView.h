#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BootProgressModel;
class ChatView;
class ChatViewModel;
class PythonBackend;
class ShellConfirmPoller;

// The main content of the main window. Once the backend is ready it starts the background-agent
// poller and the approval poller (whose shell requests it shows as approval sheets), ends
// start-up and binds the conversation's chat engine; until the conversation list exists it
// shows the chat screen of one conversation, the one last selected. It owns the one activity
// model, started when the backend is first ready and stopped when the content goes away.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* lastSelectedThreadKey = "kavo_last_selected_thread_v1";

    ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent, BootProgressModel* bootProgress,
                QWidget* parent = nullptr);
    ~ContentView() override;

    // The stored last conversation when it is a usable id, else a new one.
    static QString resolveInitialThreadID();
    // Stores the thread id, or removes the key for none.
    static void rememberSelectedThread(const QString& threadID);

    ChatView* chatView() const { return m_chatView; }
    ChatViewModel* chatViewModel() const { return m_chatViewModel; }
    ActivityViewModel* activityViewModel() const { return m_activity; }
    const QString& selectedThreadID() const { return m_threadID; }

private:
    void backendStateChanged();
    void installKanbanLifecycleHandler();
    void bindChat(bool ready);
    // Start-up ends once the backend is ready: the boot progress finishes, the launch counts as
    // complete and the agent may welcome the user on an empty conversation.
    void finishBootIfComplete();
    // The boot progress finished by any path (also the launch view's continue after a failure).
    void handleBootFinished();
    void allowProactiveWelcome();

    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<BootProgressModel> m_bootProgress;
    QPointer<BackendEndpoint> m_endpoint;
    ShellConfirmPoller* m_approvals = nullptr;
    ActivityViewModel* m_activity = nullptr;
    ChatViewModel* m_chatViewModel = nullptr;
    ChatView* m_chatView = nullptr;
    QString m_threadID;
    bool m_chatBound = false;
    bool m_chatAttached = false;
};
