#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;
class PythonBackend;
class ThemeController;

// Controller of the floating quick panel. The panel is built on first show.
class CompactPanelController : public QObject
{
    Q_OBJECT
public:
    CompactPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                           QObject* parent = nullptr);
    ~CompactPanelController() override;

    QWidget* panel() const { return m_panel; }
    bool isPanelVisible() const { return m_panel && m_panel->isVisible(); }
    void showPanel();
    void hidePanel();
    void toggle();

private:
    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    QPointer<QWidget> m_panel;
};
