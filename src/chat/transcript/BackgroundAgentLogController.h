#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class WindowCloseDelegate;
class BackendEndpoint;
class BackgroundAgentLogModel;
class BackgroundAgentLogView;
class PythonBackend;
class QWidget;

// Owns the one "Background Agent Log" window. Showing it again closes the open window (its close
// action runs) and builds a new one with a fresh load. GUI thread only.
class BackgroundAgentLogController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "KavoBackgroundAgentLogWindow";
    static constexpr int defaultWidth = 720;
    static constexpr int defaultHeight = 480;
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 300;

    // The menu's "Show Background Agent Log": `backend` may be null (the view then reports that
    // the backend is not available).
    static void show(BackendEndpoint* backend, std::function<void()> onClose);
    static void show(PythonBackend* backend, std::function<void()> onClose);

    // The controller of the open log window, if any; it lives until that window closes.
    static BackgroundAgentLogController* current();

    QWidget* window() const { return m_window.data(); }
    BackgroundAgentLogView* hostingView() const { return m_hostingView.data(); }
    BackgroundAgentLogModel* model() const { return m_model; }

private:
    explicit BackgroundAgentLogController(BackendEndpoint* backend, QObject* parent = nullptr);
    ~BackgroundAgentLogController() override;

    void present(std::function<void()> onClose);
    void closeWindow();
    void windowClosed();
    void saveFrame();


    QPointer<QWidget> m_window;
    QPointer<BackgroundAgentLogView> m_hostingView;
    QPointer<WindowCloseDelegate> m_closeDelegate;
    BackgroundAgentLogModel* m_model;
};
