#pragma once

#include "app/BackendEndpointRef.h"
#include "design/FloatingPanelController.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class AppState;
class ApplicationHiddenState;
class BackendEndpoint;
class CompactDashboardView;
class DashboardEscapeMonitor;
class DashboardViewModel;
class HotkeyManager;
class PythonBackend;
class ThemeController;
class QWindow;

// Controller of the floating dashboard panel: a borderless tool window kept above other
// windows and shown without activating Kavo, fitted to the screen and to its content, and
// centred on its screen at every show. Escape, the close button, the hot key or a click
// elsewhere hide it; hiding stops the tiles' refreshes. Summoned while Kavo is hidden, only
// the panel shows: Kavo's other windows stay out of sight until Kavo itself comes back.
class DashboardPanelController : public FloatingPanelController
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1040;
    static constexpr int kMinimumHeight = 320;
    static constexpr int kChromeInset = 12;
    static constexpr const char* kPanelTitle = "Kavo Dashboard";
    static constexpr const char* kWillOrderOutNotification = "kavoDashboardWillOrderOut";

    DashboardPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                             HotkeyManager* hotkeyManager, QObject* parent = nullptr);
    // A dashboard over any request endpoint (tests).
    DashboardPanelController(BackendEndpoint* endpoint, HotkeyManager* hotkeyManager, AppState* appState = nullptr,
                             QObject* parent = nullptr);

    DashboardViewModel* viewModel() const { return m_viewModel; }
    CompactDashboardView* dashboardView() const { return m_view; }

    void showPanel() override;
    void hidePanel() override;
    // The dashboard content asks for a height (points); the panel follows within its limits.
    void applyPreferredContentHeight(int height);
    // The application had no main window on screen when the panel was last shown.
    bool appWasHiddenWhenShown() const { return m_appWasHiddenWhenShown; }
    // Kavo's windows put out of sight while the panel shows over a hidden Kavo, in the order
    // they come back.
    QList<QPointer<QWidget>> temporarilyHiddenWindows() const { return m_temporarilyHiddenWindows; }
    bool pendingRestoreAfterUnhide() const { return m_pendingRestoreAfterUnhide; }
    bool suppressRestoreOnNextDidUnhide() const { return m_suppressRestoreOnNextDidUnhide; }
    // Just shown: the panel keeps showing when it loses the keys.
    bool ignoresLostKeys() const { return !m_suppressResignUntil.hasExpired(); }
    // The panel asked for the keys back after the window manager passed them on.
    bool isTakingKeysBack() const { return m_reclaimingKeys; }

    // Geometry, on a screen's visible frame (empty: no screen).
    static QRect initialPanelFrame(const QRect& visible);
    static QSize maximumPanelSize(const QRect& visible);
    // 1040 by 320, lowered to the maximum on a screen too small for it.
    static QSize minimumPanelSize(const QRect& visible);
    static QRect clampedFrame(QRect frame, const QRect& visible);
    // The width a show fits the panel to, when it differs from `currentWidth` by more than 8.
    static std::optional<int> fittedWidth(int currentWidth, const QRect& visible);
    // The panel height for a content height: min(limit, max(320, content + 24)).
    static int targetPanelHeight(int contentHeight, int maximumHeight, int visibleHeight);

protected:
    QWidget* buildPanel() override;
    void panelWillShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect visibleFrame() const;
    void fitWidthToScreen();
    void centerOnScreen();
    void rearmHotkey();
    // `afterKeysLanded`: asked again once keys that left the panel's own question had time to land.
    void handleResignKey(bool afterKeysLanded = false);
    void noteFocusWindow(QWindow* focus);
    // In one of Kavo's ordinary windows under the panel, not one of the panel's own.
    bool isWindowBeneath(const QObject* receiver) const;
    // In the panel itself or one of its own windows (its questions and editors).
    bool isPanelOrOwnWindow(const QObject* receiver) const;
    // The keys a question of the panel's gave on to another of Kavo's windows come back.
    void takeKeysBack();
    // The panel asks for the keys, unless it asked already and has not had them since.
    void askForTheKeysOnce();
    bool isOwnWindow(const QWindow* window) const;
    void setKeysPassedOnByOwnWindow(bool passedOn);
    void orderOutOtherWindows(QWidget* window);
    void restoreTemporarilyHiddenWindows();
    void handleDidUnhide();
    // Fills the panel opaque, to its edges, when no compositing manager runs.
    void applyChromeOpacity();

    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    QPointer<HotkeyManager> m_hotkeyManager;
    BackendEndpointRef m_endpoint;
    DashboardViewModel* m_viewModel = nullptr;
    ApplicationHiddenState* m_appHiding = nullptr;
    CompactDashboardView* m_view = nullptr; // owned by the panel window
    QPointer<QWidget> m_surface;            // owned by the panel window
    DashboardEscapeMonitor* m_escapeMonitor = nullptr; // installed while the panel shows
    QPointer<QWidget> m_keysBeforeShow;                 // Kavo's window that had the keys at the show
    int m_lastRequestedContentHeight = 0;
    bool m_isResizingPanel = false;
    bool m_isDismissing = false;
    bool m_appWasHiddenWhenShown = false;
    QList<QPointer<QWidget>> m_temporarilyHiddenWindows;
    bool m_pendingRestoreAfterUnhide = false;
    bool m_suppressRestoreOnNextDidUnhide = false;
    QDeadlineTimer m_suppressResignUntil{0};
    // One of the panel's own windows (a question, an editor) had the keys when they last moved.
    bool m_ownWindowHasKeys = false;
    // That window closed and the keys went on without the person's doing (the window manager
    // hands them to the window that had them before); true until the person next clicks or types.
    bool m_keysPassedOnByOwnWindow = false;
    bool m_reclaimingKeys = false;
    QPointer<QObject> m_personInputWatch;
};

// Puts `window` above the visible dashboard panel as its child window (the news-feeds editor);
// nothing when the dashboard is not showing.
void attachToDashboardPanel(QWidget* window);
