#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

// True exactly while the boot window controller keeps the main window hidden. The main window's
// frame saving skips saving while it is set, so the hidden window never overwrites the saved frame.
// GUI thread only.
bool isMainWindowHiddenForBoot();

// Keeps the main window hidden while the application starts, shows start-up progress in a small
// floating panel instead, and reveals the main window when start-up is over. One per process,
// GUI thread only.
class BootWindowController
{
public:
    using RootFactory = std::function<QWidget*()>;

    static constexpr int panelWidth = 440;
    static constexpr int panelHeight = 480;

    static BootWindowController& shared();

    // `makeRoot` builds the panel's content; it is called only when a new panel is made.
    void update(QWidget* mainWindow, bool hideMain, bool showPanel, const RootFactory& makeRoot);
    void showPanel(const RootFactory& makeRoot);
    void hidePanel();
    // Runs `callback` once when the main window is first revealed, or at once if that happened.
    void setOnMainWindowRevealed(std::function<void()> callback);

    QWidget* panel() const { return m_panel.data(); }
    bool isMainHidden() const { return m_mainHidden; }
    bool isPanelVisible() const { return m_panelVisible; }
    bool didNotifyMainRevealed() const { return m_didNotifyMainRevealed; }
    bool lastHideMain() const { return m_lastHideMain; }
    bool lastShowPanel() const { return m_lastShowPanel; }

    // Whether the desktop uses a dark appearance; the palette's lightness unless replaced.
    void setDarkAppearanceProvider(std::function<bool()> provider) { m_isDark = std::move(provider); }
    // Brings the application to the front; replaced in tests.
    void setActivateApplication(std::function<void(QWidget*)> activate) { m_activate = std::move(activate); }

    static QColor panelBackground(bool dark);

    // Forgets all state and drops the panel; for tests, which share one process-wide instance.
    void resetForTesting();

private:
    BootWindowController();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_mainWindow;
    bool m_mainHidden = false;
    bool m_panelVisible = false;
    bool m_didNotifyMainRevealed = false;
    bool m_lastHideMain = true;
    bool m_lastShowPanel = false;
    std::function<void()> m_onMainWindowRevealed;
    std::function<bool()> m_isDark;
    std::function<void(QWidget*)> m_activate;
};
