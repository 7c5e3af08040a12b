#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/WindowKeysReturn.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

class HotkeyManager;
class PreferencesView;

// Owns the settings window: opens it on demand (920 by 720 the first time, then the frame the
// user left it at), brings it forward when it is already open, and remembers its frame. A closed
// window is discarded; the next one starts afresh on General with an empty search. As it goes,
// the keys go back to the control that had them as it came.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    static inline const QString frameDefaultsKey = QStringLiteral("kavo_settings_window_frame_v1");
    static constexpr QSize defaultSize{920, 720};

    SettingsWindowController(HotkeyManager* quickPanelHotkeyManager, HotkeyManager* dashboardHotkeyManager,
                             HotkeyManager* screenContextHotkeyManager, const PreferencesEnvironment& environment,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // The newest controller, if one still exists.
    static SettingsWindowController* current();
    // Shows the settings window through the current controller; false when there is none.
    static bool showSettingsWindowAction();

    // Opens the window or brings the open one to the front.
    void showSettingsWindow();
    // The open window, if any.
    PreferencesView* window() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreferencesView* createWindow();
    void saveFrame();

    HotkeyManager* m_quickPanelHotkeyManager;
    HotkeyManager* m_dashboardHotkeyManager;
    HotkeyManager* m_screenContextHotkeyManager;
    PreferencesEnvironment m_environment;
    QPointer<PreferencesView> m_window;
    QTimer m_frameSaveTimer;
    WindowKeysReturn m_keysReturn;
    bool m_closingWithKeys = false;
};
