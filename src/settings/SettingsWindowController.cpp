#include "settings/SettingsWindowController.h"

#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "design/SavedWindowFrame.h"
#include "design/WindowStaysOnScreen.h"
#include "platform/ReduceMotion.h"
#include "platform/WindowsOverFloatingPanel.h"
#include "settings/PreferencesView.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QScreen>

#include <utility>

namespace {
QPointer<SettingsWindowController>& currentSettingsWindowController()
{
    static QPointer<SettingsWindowController> controller;
    return controller;
}
// A window without a remembered frame opens centred over the window it was opened from (the
// active one), or on the screen when none is; left alone, the window manager may put it in a corner.
void centreNewSettingsWindow(QWidget* window)
{
    QWidget* anchor = QApplication::activeWindow();
    QRect area = anchor && anchor != window && anchor->isVisible() ? anchor->frameGeometry() : QRect();
    if (area.isEmpty()) {
        QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect();
    }
    if (area.isEmpty())
        return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}
} // namespace

SettingsWindowController::SettingsWindowController(HotkeyManager* quickPanelHotkeyManager,
                                                   HotkeyManager* dashboardHotkeyManager,
                                                   HotkeyManager* screenContextHotkeyManager,
                                                   const PreferencesEnvironment& environment, QObject* parent)
    : QObject(parent),
      m_quickPanelHotkeyManager(quickPanelHotkeyManager),
      m_dashboardHotkeyManager(dashboardHotkeyManager),
      m_screenContextHotkeyManager(screenContextHotkeyManager),
      m_environment(environment)
{
    currentSettingsWindowController() = this;
    setSettingsWindowPresenter([] { showSettingsWindowAction(); });
    // Moves and resizes come in bursts; the frame is written once they settle.
    m_frameSaveTimer.setSingleShot(true);
    m_frameSaveTimer.setInterval(400);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, &SettingsWindowController::saveFrame);
}

SettingsWindowController::~SettingsWindowController()
{
    if (m_window) {
        saveFrame();
        delete m_window.data();
    }
}

SettingsWindowController* SettingsWindowController::current()
{
    return currentSettingsWindowController();
}

bool SettingsWindowController::showSettingsWindowAction()
{
    SettingsWindowController* controller = current();
    if (!controller)
        return false;
    controller->showSettingsWindow();
    return true;
}

PreferencesView* SettingsWindowController::window() const
{
    return m_window;
}

void SettingsWindowController::showSettingsWindow()
{
    if (!m_window)
        m_window = createWindow();
    else
        WindowsOverFloatingPanel::bringForward(m_window);
    // Called up again from another window, the keys go back there.
    m_keysReturn.remember(m_window);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

PreferencesView* SettingsWindowController::createWindow()
{
    // Each window gets its own store, kept for the window's life.
    auto* viewModel = new PreferencesViewModel;
    auto* window = new PreferencesView(m_quickPanelHotkeyManager, m_dashboardHotkeyManager,
                                       m_screenContextHotkeyManager, m_environment, viewModel);
    viewModel->setParent(window);
    window->setReduceMotion(ReduceMotion::isEnabled());
    connect(&ReduceMotion::shared(), &ReduceMotion::enabledChanged, window, &PreferencesView::setReduceMotion);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(defaultSize);
    if (!SavedWindowFrame::restore(window, frameDefaultsKey, window->minimumSize()))
        centreNewSettingsWindow(window);
    // A size kept from a larger screen, or the default on a small one, is brought inside the screen.
    new WindowStaysOnScreen(window);
    // Called up from the dashboard or the quick panel, it opens over them, not unseen under them.
    WindowsOverFloatingPanel::opensOverPanels(window);
    window->installEventFilter(this);
    return window;
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible())
                m_frameSaveTimer.start();
            break;
        case QEvent::Close:
            m_closingWithKeys = m_window->isActiveWindow();
            saveFrame();
            break;
        case QEvent::Hide:
            saveFrame();
            // Put away, not minimised by the window manager.
            if (!event->spontaneous())
                m_keysReturn.giveBack(std::exchange(m_closingWithKeys, false) || m_window->isActiveWindow());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SettingsWindowController::saveFrame()
{
    m_frameSaveTimer.stop();
    SavedWindowFrame::save(m_window, frameDefaultsKey);
}
