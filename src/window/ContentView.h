#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class BackgroundAgentManager;
class BootProgressModel;
class PythonBackend;
class QLabel;
class ShellConfirmPoller;

// The main content of the main window. Once the backend is ready it starts the background-agent
// poller and the approval poller (whose shell requests it shows as approval sheets) and ends
// start-up.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent, BootProgressModel* bootProgress,
                QWidget* parent = nullptr);

private:
    void backendStateChanged();

    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<BootProgressModel> m_bootProgress;
    ShellConfirmPoller* m_approvals = nullptr;
};
