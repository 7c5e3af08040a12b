#pragma once

#include "app/BackendEndpointRef.h"
#include "app/WindowKeysReturn.h"

#include <QObject>
#include <QPointer>
#include <QSize>

class AppState;
class BackendEndpoint;
class CompactPanelFocusTrigger;
class CompactQuickView;
class CompactQuickViewModel;
class PythonBackend;
class QPropertyAnimation;
class QuickPanelWindow;
class ThemeController;

// Owns the quick panel: builds it on the first show and keeps it for the application's life,
// shows it centred over everything without bringing the main window forward, hides it (telling
// the panel's view first), and animates it to the size the view asks for within the screen.
class CompactPanelController : public QObject
{
    Q_OBJECT
public:
    CompactPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                           QObject* parent = nullptr);
    // The same with any backend endpoint (tests give a fixed one).
    CompactPanelController(BackendEndpoint* backend, AppState* appState, QObject* parent = nullptr);
    ~CompactPanelController() override;

    QWidget* panel() const;
    bool isPanelVisible() const;
    void showPanel();
    void hidePanel();
    // Panel built and visible: hide it; otherwise show it.
    void toggle();
    // Shows the panel; one already shown stays where it is and takes the keys again.
    void bringPanelForward();
    void resizePanel(double contentHeight, double widthProgress);

    CompactPanelFocusTrigger* focusTrigger() const { return m_focusTrigger; }
    CompactQuickView* quickView() const;
    CompactQuickViewModel* model() const;
    QSize lastAnimatedPanelSize() const { return m_lastAnimatedPanelSize; }

private:
    void buildPanel();

    BackendEndpointRef m_backend;
    QPointer<AppState> m_appState;
    CompactPanelFocusTrigger* m_focusTrigger = nullptr;
    QPointer<QuickPanelWindow> m_panel;
    QPointer<CompactQuickView> m_view;
    QPointer<CompactQuickViewModel> m_model;
    QPointer<QPropertyAnimation> m_animation;
    WindowKeysReturn m_keysReturn;
    QSize m_lastAnimatedPanelSize{560, 132};
};
