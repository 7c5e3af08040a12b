#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <list>

class AppState;
class BackendEndpoint;
class BootProgressModel;
class ChatViewModel;
class MLXStartupWatch;
class QWidget;

// What the main window does once the backend is ready: the start-up preferences (theme, theme
// packs, the local model server), the first list load, the onboarding check, the model name the
// title and toolbar show and the wait for the local model server, each step reported to the boot
// progress; then the end of the boot and the deferred welcome.
class PostReadyStartup : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds modelWatchLimit{12000};

    struct Context
    {
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<BootProgressModel> bootProgress;
        QPointer<ChatViewModel> chat;
        // The parent of the model server watches.
        QObject* owner = nullptr;
        // Starts the tracked list load and waits for its end.
        std::function<QCoro::Task<>(CancelToken)> loadConversations;
        std::function<void()> showOnboarding;
        // The model name the toolbar shows for a preferences reply.
        std::function<QString(const QJsonObject& preferences)> modelLabel;
    };

    explicit PostReadyStartup(Context context, QObject* parent = nullptr);

    // Runs the sequence (a running one is replaced), and fetches the operational preferences.
    void start();
    // One run of the local model server's start-up watch (it deletes itself when it ends). A
    // retry the user asks for keeps following the server after the boot.
    MLXStartupWatch* retryMLXStartup(bool followAfterBoot = false);
    const QString& activeModelDisplayName() const { return m_activeModelDisplayName; }
    // Reads the model name again; several refreshes in a row each run.
    void refreshActiveModelDisplayName();
    // The boot progress finished some other way: the welcome comes through, once.
    void handleBootFinished();

signals:
    void finished();
    void activeModelDisplayNameChanged();

private:
    QCoro::Task<> run(CancelToken token);
    QCoro::Task<> fetchStartupPreferences(CancelToken token);
    QCoro::Task<> checkOnboardingStatus(CancelToken token);
    QCoro::Task<> fetchActiveModelDisplayName(CancelToken token);
    QCoro::Task<> waitForModelServerOrTimeout(CancelToken token, QPointer<MLXStartupWatch> watch);
    void setActiveModelDisplayName(const QString& name);
    void finishBootIfComplete();
    void startDeferredWelcome();
    void startDetached(std::function<QCoro::Task<>(CancelToken)> body);

    const Context m_context;
    QString m_activeModelDisplayName;
    bool m_mlxEnabled = false;
    std::list<OwnedTask> m_detachedTasks; // model name refreshes and the operational preferences
    OwnedTask m_sequenceTask;
};
