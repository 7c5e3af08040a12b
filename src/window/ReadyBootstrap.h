#pragma once

#include "app/BackendEndpointRef.h"
#include "app/MainWorkspaceMode.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BootProgressModel;
class ChatViewModel;
class EncryptionNotice;
class MemoryInspectorViewModel;
class PostReadyStartup;
class PythonBackend;
class ResultsRouter;
class ResultsSession;
class ShellConfirmPoller;
class SidebarEventStream;
class VaultWorkspaceBridge;
class WindowServices;
class QWidget;

// What the main window starts each time its backend becomes ready, once per ready spell: the
// streams, the pollers, the services, the Results and vault reloads and the post-ready start-up.
// Leaving the ready state stops the streams and re-arms it. It also keeps which thread the main
// chat is attached to, which only a ran bootstrap attaches.
class ReadyBootstrap : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<BackgroundAgentManager> bgAgent;
        QPointer<BootProgressModel> bootProgress;
        // The view, whose environment has the sub-agent tracker.
        QWidget* host = nullptr;
        ChatViewModel* chat = nullptr;
        ShellConfirmPoller* shellPoller = nullptr;
        ActivityViewModel* activity = nullptr;
        SidebarEventStream* sidebarStream = nullptr;
        WindowServices* services = nullptr;
        ResultsRouter* results = nullptr;
        VaultWorkspaceBridge* vault = nullptr;
        ResultsSession* resultsSession = nullptr;
        PostReadyStartup* startup = nullptr;
        EncryptionNotice* encryptionNotice = nullptr;
        MemoryInspectorViewModel* memoryInspector = nullptr;
        std::function<QString()> currentTabThreadID;
        std::function<MainWorkspaceMode()> workspaceMode;
        // The board's and the activity model's lifecycle batches reach the main chat.
        std::function<void()> installKanbanHooks;
        std::function<void()> startKnowledgeLoader;
        // The terminal stream follows readiness and the right pane.
        std::function<void()> syncTerminalStream;
        std::function<void()> stopTerminalStream;
        std::function<void()> refreshVoiceSessionStatus;
    };

    explicit ReadyBootstrap(Context context, QObject* parent = nullptr);
    ~ReadyBootstrap() override;

    bool didRun() const { return m_didRun; }
    // Starts what a ready backend needs; nothing until readiness is left again.
    void run();
    // Each transition into ready runs the bootstrap and brings the training overlay back for a
    // running tool-adapter job (`AppState::resumeToolAdapterTrainingIfRunning`, which the training
    // feature fills); leaving it re-arms the bootstrap and stops the window's streams.
    void followBackendState();

    // The main chat follows the selected tab's thread once the bootstrap ran (which attaches it
    // before that).
    void attachChat(const QString& threadID);
    // The chat leaves its thread (the list no longer has it).
    void detachChat();

private:
    QCoro::Task<> resumeToolAdapterTraining(CancelToken token);
    bool backendIsReady() const;
    // The conversations with work the backend had not finished when it was last heard from.
    QSet<QString> threadsStillWorking() const;

    const Context m_context;
    bool m_didRun = false;
    QString m_attachedThreadID; // the thread the main chat follows
    OwnedTask m_trainingResumeTask;
};
