#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class BootProgressModel;
class PythonBackend;
class QLabel;

// The main content of the main window. Start-up ends once the backend is ready.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    ContentView(PythonBackend* backend, AppState* appState, BootProgressModel* bootProgress, QWidget* parent = nullptr);

private:
    void backendStateChanged();

    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BootProgressModel> m_bootProgress;
};
