#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class BackgroundAgentManager;
class BootProgressModel;
class BootWindowChromeModifier;
class PythonBackend;

// The main window's root: starts the backend when it finds it idle, reports backend progress
// to the boot progress model and keeps the main window behind the boot panel until start-up ends.
class RootView : public QWidget
{
    Q_OBJECT
public:
    RootView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
             BootProgressModel* bootProgress, QWidget* parent = nullptr);

    // Called when the main content comes on screen.
    void appear();

signals:
    void appeared();

private:
    void backendStateChanged();
    void setupPhaseChanged();
    void attachBootChrome();

    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BootProgressModel> m_bootProgress;
    BootWindowChromeModifier* m_bootChrome = nullptr;
};
