#include "dashboard/DashboardPanelController.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "dashboard/ApplicationHiddenState.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardEscapeMonitor.h"
#include "dashboard/DashboardPanelScroll.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ColorAlpha.h"
#include "design/ThemeController.h"
#include "platform/CompositingManager.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

constexpr int kDashboardPanelFirstHeight = 520;
constexpr std::chrono::milliseconds kDashboardResignSuppression{600};
constexpr std::chrono::milliseconds kDashboardKeysInTransit{250};

// The panel's rounded, themed background behind the dashboard; square when it fills an opaque
// panel (no compositing manager shows what lies behind rounded corners).
class DashboardPanelSurface : public QWidget
{
public:
    using QWidget::QWidget;

    void setSquare(bool square)
    {
        if (m_square == square)
            return;
        m_square = square;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KavoTheme theme = ThemeController::currentTheme();
        const qreal radius = m_square ? 0 : 14;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        QColor canvas = theme.surface.canvas;
        if (m_square) {
            canvas.setAlpha(255);
            painter.fillRect(rect(), canvas);
        } else {
            painter.fillPath(shape, canvas);
        }
        painter.setPen(QPen(theme.surface.separator, 1));
        painter.drawPath(shape);
    }

private:
    bool m_square = false;
};

// Calls back at the person's next click or key press anywhere in Kavo but the panel and its own
// questions, once: answering a question is no move elsewhere, however late Kavo sees the focus
// change that answer brings. A key pressed in a window beneath the panel (but Escape, which
// closes the panel) was meant for the panel: that window, which the person cannot see, never
// gets it, and `onKeyBeneath` runs instead.
class PersonInputWatch : public QObject
{
public:
    PersonInputWatch(std::function<void()> onInput, std::function<bool(QObject*)> isBeneath,
                     std::function<bool(QObject*)> isPanelOrOwn, std::function<void()> onKeyBeneath, QObject* parent)
        : QObject(parent)
        , m_onInput(std::move(onInput))
        , m_isBeneath(std::move(isBeneath))
        , m_isPanelOrOwn(std::move(isPanelOrOwn))
        , m_onKeyBeneath(std::move(onKeyBeneath))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_onInput && (type == QEvent::ShortcutOverride || (type == QEvent::KeyPress && event->spontaneous()))
            && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape && m_isBeneath(watched)) {
            // Claimed before any shortcut of that window matches it, then dropped.
            event->accept();
            if (type == QEvent::KeyPress)
                QMetaObject::invokeMethod(this, m_onKeyBeneath, Qt::QueuedConnection);
            return true;
        }
        if (m_onInput && event->spontaneous() && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            && !m_isPanelOrOwn(watched)) {
            // Called after this event, as the callback deletes this watch.
            QMetaObject::invokeMethod(this, std::exchange(m_onInput, {}), Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

public:
    // The person clicked or typed since the watch began (its callback may not have run yet).
    bool sawInput() const { return !m_onInput; }

private:
    std::function<void()> m_onInput;
    std::function<bool(QObject*)> m_isBeneath;
    std::function<bool(QObject*)> m_isPanelOrOwn;
    std::function<void()> m_onKeyBeneath;
};

QPointer<DashboardPanelController>& dashboardPanelControllerInstance()
{
    static QPointer<DashboardPanelController> instance;
    return instance;
}

// The windows a show over a hidden Kavo puts out of sight: Kavo's own windows on screen, but
// not the panel and what sits on it, nor menus and tool tips, nor a modal dialog (hiding one
// would end it).
bool dashboardHidesWindowWhileShown(const QWidget* window, const QWidget* panel)
{
    if (!window->isVisible() || window->isMinimized())
        return false;
    // Windows attached to the panel go with it (isAncestorOf stops at window borders).
    for (const QWidget* owner = window; owner; owner = owner->parentWidget()) {
        if (owner == panel)
            return false;
    }
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        return false;
    default:
        return window->windowModality() == Qt::NonModal;
    }
}

} // namespace

DashboardPanelController::DashboardPanelController(PythonBackend* backend, ThemeController* themeController,
                                                   AppState* appState, HotkeyManager* hotkeyManager, QObject* parent)
    : DashboardPanelController(endpointOf(backend), hotkeyManager, appState, parent)
{
    m_backend = backend;
    m_themeController = themeController;
}

DashboardPanelController::DashboardPanelController(BackendEndpoint* endpoint, HotkeyManager* hotkeyManager,
                                                   AppState* appState, QObject* parent)
    : FloatingPanelController(parent)
    , m_appState(appState)
    , m_hotkeyManager(hotkeyManager)
    , m_endpoint(endpoint)
    , m_viewModel(new DashboardViewModel(this))
    , m_appHiding(new ApplicationHiddenState(this))
{
    dashboardPanelControllerInstance() = this;
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &DashboardPanelController::noteFocusWindow);
    // Its own step after the un-hide, like any notification of it.
    connect(m_appHiding, &ApplicationHiddenState::didUnhide, this, &DashboardPanelController::handleDidUnhide,
            Qt::QueuedConnection);
}

QRect DashboardPanelController::initialPanelFrame(const QRect& visible)
{
    const double screenWidth = visible.isEmpty() ? 0 : visible.width();
    const int width = int(std::lround(std::min(1280.0, std::max(0.78 * screenWidth, 1080.0))));
    if (visible.width() <= 0 || visible.height() <= 0)
        return QRect(0, 0, width, kDashboardPanelFirstHeight);
    const int x = int(std::lround(visible.x() + visible.width() / 2.0 - width / 2.0));
    const int y = int(std::lround(visible.y() + visible.height() / 2.0 - kDashboardPanelFirstHeight / 2.0));
    return QRect(x, y, width, kDashboardPanelFirstHeight);
}

QSize DashboardPanelController::maximumPanelSize(const QRect& visible)
{
    if (visible.width() <= 0 || visible.height() <= 0)
        return QSize(1056, 680);
    return QSize(int(std::min(0.88 * visible.width(), 1400.0)), int(std::min(0.85 * visible.height(), 1100.0)));
}

QSize DashboardPanelController::minimumPanelSize(const QRect& visible)
{
    if (visible.width() <= 0 || visible.height() <= 0)
        return QSize(kMinimumWidth, kMinimumHeight);
    const QSize largest = maximumPanelSize(visible);
    return QSize(std::min(kMinimumWidth, largest.width()), std::min(kMinimumHeight, largest.height()));
}

QRect DashboardPanelController::clampedFrame(QRect frame, const QRect& visible)
{
    if (visible.width() <= 0 || visible.height() <= 0)
        return frame;
    frame.setWidth(std::min(frame.width(), visible.width()));
    frame.setHeight(std::min(frame.height(), visible.height()));
    if (frame.right() > visible.right())
        frame.moveRight(visible.right());
    if (frame.left() < visible.left())
        frame.moveLeft(visible.left());
    if (frame.top() < visible.top())
        frame.moveTop(visible.top());
    if (frame.bottom() > visible.bottom())
        frame.moveBottom(visible.bottom());
    return frame;
}

std::optional<int> DashboardPanelController::fittedWidth(int currentWidth, const QRect& visible)
{
    const double screenWidth = visible.width() > 0 ? visible.width() : 0;
    const double target = std::min(std::min(0.88 * screenWidth, 1400.0), std::max(0.78 * screenWidth, 1080.0));
    if (!std::isfinite(target) || target <= 0 || std::abs(target - currentWidth) <= 8)
        return std::nullopt;
    return int(std::lround(target));
}

int DashboardPanelController::targetPanelHeight(int contentHeight, int maximumHeight, int visibleHeight)
{
    int limit = maximumHeight;
    if (visibleHeight > 0)
        limit = std::min(limit, visibleHeight);
    return std::min(limit, std::max(kMinimumHeight, contentHeight + 2 * kChromeInset));
}

QRect DashboardPanelController::visibleFrame() const
{
    const QWidget* window = panel();
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QWidget* DashboardPanelController::buildPanel()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QRect first = initialPanelFrame(visible);
    QWidget* panel = makePanelWindow(QStringLiteral("DashboardPanel"), QString::fromLatin1(kPanelTitle), first.size());
    panel->setWindowFlag(Qt::FramelessWindowHint, true);
    // Summoned over other applications without taking Kavo forward.
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setMinimumSize(minimumPanelSize(visible));
    panel->setMaximumSize(maximumPanelSize(visible));
    panel->setGeometry(first);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kChromeInset, kChromeInset, kChromeInset, kChromeInset);
    auto* surface = new DashboardPanelSurface(panel);
    m_surface = surface;
    layout->addWidget(surface);
    auto* inner = new QVBoxLayout(surface);
    inner->setContentsMargins(0, 0, 0, 0);
    // A screen too low for the content scrolls it rather than cutting its lower part off.
    auto* scroll = new DashboardPanelScroll(surface);
    m_view = new CompactDashboardView(m_viewModel, m_endpoint, m_hotkeyManager);
    scroll->setWidget(m_view);
    m_view->setAutoFillBackground(false); // setWidget turned it on
    inner->addWidget(scroll);
    QPointer<DashboardPanelController> self = this;
    m_view->onDismiss = [self] {
        if (self)
            self->hidePanel();
    };
    m_view->onPreferredHeightChange = [self, scroll](int height) {
        if (!self)
            return;
        scroll->setContentHeight(height);
        self->applyPreferredContentHeight(height);
    };
    panel->installEventFilter(this);
    return panel;
}

void DashboardPanelController::fitWidthToScreen()
{
    QWidget* window = panel();
    if (!window)
        return;
    const std::optional<int> target = fittedWidth(window->width(), visibleFrame());
    if (!target)
        return;
    const int width = std::clamp(*target, window->minimumWidth(), std::max(window->minimumWidth(), window->maximumWidth()));
    QRect frame = window->geometry();
    frame.moveLeft(frame.left() - (*target - frame.width()) / 2);
    frame.setWidth(width);
    window->setGeometry(frame);
}

void DashboardPanelController::centerOnScreen()
{
    QWidget* window = panel();
    const QRect visible = visibleFrame();
    if (!window || visible.width() <= 0 || visible.height() <= 0)
        return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(visible.center());
    window->setGeometry(clampedFrame(frame, visible));
}

void DashboardPanelController::applyPreferredContentHeight(int height)
{
    QWidget* window = panel();
    if (!window || !window->isVisible() || m_isResizingPanel)
        return;
    if (height <= 0 || std::abs(height - m_lastRequestedContentHeight) <= 8)
        return;
    m_lastRequestedContentHeight = height;
    const QRect visible = visibleFrame();
    const int target = targetPanelHeight(height, window->maximumHeight(), visible.height());
    QRect frame = window->geometry();
    if (std::abs(frame.height() - target) <= 2)
        return;
    // The top edge stays where it is.
    frame.setHeight(target);
    frame = clampedFrame(frame, visible);
    m_isResizingPanel = true;
    window->setGeometry(frame);
    m_isResizingPanel = false;
}

void DashboardPanelController::rearmHotkey()
{
    if (!m_hotkeyManager || !m_hotkeyManager->didStart())
        return;
    m_hotkeyManager->installLocalKeyMonitor();
    if (m_hotkeyManager->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
        m_hotkeyManager->registerHotKey();
}

void DashboardPanelController::showPanel()
{
    if (m_isDismissing)
        return;
    if (m_appState) {
        m_appState->setKanbanPresented(false);
        m_appState->setMissionControlPresented(false);
    }
    m_suppressResignUntil = QDeadlineTimer(kDashboardResignSuppression);
    if (QWidget* active = QApplication::activeWindow(); active && active != panel())
        m_keysBeforeShow = active;
    m_appWasHiddenWhenShown = m_appHiding->isHidden();
    if (m_appWasHiddenWhenShown) {
        m_suppressRestoreOnNextDidUnhide = true;
        m_appHiding->unhideWithoutActivating();
    }
    FloatingPanelController::showPanel();
    if (QWidget* window = panel()) {
        if (m_appWasHiddenWhenShown)
            orderOutOtherWindows(window);
        // The panel takes the keys (Escape, the mini-chat) without bringing Kavo's windows up.
        window->activateWindow();
        if (!m_escapeMonitor) {
            QPointer<DashboardPanelController> self = this;
            m_escapeMonitor = new DashboardEscapeMonitor(window, [self] {
                if (self)
                    self->hidePanel();
            }, this);
        }
        m_escapeMonitor->install();
    }
    if (m_appState)
        m_appState->setDashboardPresented(true);
}

void DashboardPanelController::orderOutOtherWindows(QWidget* window)
{
    // Windows still out from an earlier show stay listed, or they would never come back.
    QList<QPointer<QWidget>> windows;
    for (const QPointer<QWidget>& earlier : std::as_const(m_temporarilyHiddenWindows)) {
        if (earlier && !earlier->isVisible())
            windows.append(earlier);
    }
    QList<QWidget*> shown;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (dashboardHidesWindowWhileShown(other, window))
            shown.append(other);
    }
    for (QWidget* other : std::as_const(shown)) {
        windows.append(other);
        other->hide();
    }
    m_temporarilyHiddenWindows = windows;
}

void DashboardPanelController::restoreTemporarilyHiddenWindows()
{
    if (m_temporarilyHiddenWindows.isEmpty())
        return;
    const QList<QPointer<QWidget>> windows = std::exchange(m_temporarilyHiddenWindows, {});
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        // Back in front, without taking the keys.
        const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->raise();
        window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
}

void DashboardPanelController::handleDidUnhide()
{
    // The un-hide a show over a hidden Kavo made itself brings nothing back.
    if (m_suppressRestoreOnNextDidUnhide) {
        m_suppressRestoreOnNextDidUnhide = false;
        return;
    }
    if (m_pendingRestoreAfterUnhide) {
        m_pendingRestoreAfterUnhide = false;
        restoreTemporarilyHiddenWindows();
    }
}

void DashboardPanelController::panelWillShow()
{
    applyChromeOpacity();
    m_viewModel->bindBackend(m_endpoint);
    // The limits follow the screen the panel shows on, so it always fits inside it.
    if (QWidget* window = panel(); window && !visibleFrame().isEmpty()) {
        window->setMinimumSize(minimumPanelSize(visibleFrame()));
        window->setMaximumSize(maximumPanelSize(visibleFrame()));
    }
    fitWidthToScreen();
    rearmHotkey();
    centerOnScreen();
}

void DashboardPanelController::applyChromeOpacity()
{
    QWidget* window = panel();
    if (!window || !m_surface || !window->layout())
        return;
    // The inset around the surface is left transparent; with nothing to show through, the
    // surface fills the panel instead.
    const bool opaque = !CompositingManager::isRunning();
    const int inset = opaque ? 0 : kChromeInset;
    window->layout()->setContentsMargins(inset, inset, inset, inset);
    static_cast<DashboardPanelSurface*>(m_surface.data())->setSquare(opaque);
}

void DashboardPanelController::hidePanel()
{
    // Only an effective hide posts and stops the tiles.
    if (!panel() || !panel()->isVisible() || m_isDismissing)
        return;
    m_isDismissing = true;
    if (m_escapeMonitor)
        m_escapeMonitor->remove();
    Notifications::post(KavoNotification::dashboardWillOrderOut);
    m_viewModel->setActive(false);
    m_viewModel->cancelAllRefreshes();
    const bool hadTheKeys = panel()->isActiveWindow();
    FloatingPanelController::hidePanel();
    if (m_appState)
        m_appState->setDashboardPresented(false);
    if (m_appWasHiddenWhenShown) {
        m_appWasHiddenWhenShown = false;
        // Kavo hides again and its windows wait for it to come back; a main window the user
        // brought back meanwhile means Kavo is no longer hidden, so they return at once.
        if (m_appHiding->hide())
            m_pendingRestoreAfterUnhide = true;
        else
            restoreTemporarilyHiddenWindows();
    } else {
        restoreTemporarilyHiddenWindows();
        // The keys go back where they were, as a closed dialog gives them back.
        if (hadTheKeys && m_keysBeforeShow && m_keysBeforeShow->isVisible())
            m_keysBeforeShow->activateWindow();
    }
    m_keysBeforeShow = nullptr;
    setKeysPassedOnByOwnWindow(false);
    m_isDismissing = false;
}

bool DashboardPanelController::isOwnWindow(const QWindow* window) const
{
    const QWidget* own = panel();
    if (!window || !own || window == own->windowHandle())
        return false;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->windowHandle() != window)
            continue;
        for (const QWidget* owner = candidate->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == own)
                return true;
        }
        return false;
    }
    return false;
}

void DashboardPanelController::noteFocusWindow(QWindow* focus)
{
    const bool ownNow = isOwnWindow(focus);
    if (m_ownWindowHasKeys && !ownNow && panel() && panel()->isVisible())
        setKeysPassedOnByOwnWindow(true);
    m_ownWindowHasKeys = ownNow;
    // A request for the keys its question answered is over: the next loss may ask again.
    if (ownNow)
        m_reclaimingKeys = false;
    // The panel may not lose the keys again on their way (they had left it for its question).
    if (m_keysPassedOnByOwnWindow && focus && panel() && focus != panel()->windowHandle() && !ownNow) {
        QPointer<DashboardPanelController> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->takeKeysBack();
        });
    }
}

bool DashboardPanelController::isWindowBeneath(const QObject* receiver) const
{
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const QWidget* own = panel();
    if (!widget || !own || !own->isVisible() || QApplication::activePopupWidget())
        return false;
    // Kavo's ordinary windows only: a dialog or a tool window keeps its keys.
    const QWidget* window = widget->window();
    if (window == own || window->windowType() != Qt::Window || window->windowModality() != Qt::NonModal)
        return false;
    return !isOwnWindow(window->windowHandle());
}

bool DashboardPanelController::isPanelOrOwnWindow(const QObject* receiver) const
{
    const QWidget* own = panel();
    if (!own)
        return false;
    // Input reaches the window first, then the widget that has the keys or the pointer.
    const QWindow* window = nullptr;
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        window = widget->window()->windowHandle();
    else
        window = qobject_cast<const QWindow*>(receiver);
    return window && (window == own->windowHandle() || isOwnWindow(window));
}

void DashboardPanelController::takeKeysBack()
{
    QWidget* window = panel();
    if (!window || !window->isVisible() || m_isDismissing || window->isActiveWindow() || !m_keysPassedOnByOwnWindow)
        return;
    // Keys another application took stay there, and so do keys the person's click moved.
    if (!isWindowBeneath(QApplication::activeWindow()))
        return;
    if (const auto* watch = static_cast<const PersonInputWatch*>(m_personInputWatch.data()); !watch || watch->sawInput())
        return;
    askForTheKeysOnce();
}

void DashboardPanelController::askForTheKeysOnce()
{
    // Asked once: a second request answered late would take the keys from a click after it.
    if (m_reclaimingKeys || !panel())
        return;
    m_reclaimingKeys = true;
    // With a question of the panel open, the keys go to the question itself: asked for, the
    // blocked panel would take them for a moment on their way there, and a key typed into the
    // question meanwhile would be lost.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = modal && isOwnWindow(modal->windowHandle()) ? modal : panel();
    target->activateWindow();
}

void DashboardPanelController::setKeysPassedOnByOwnWindow(bool passedOn)
{
    if (m_keysPassedOnByOwnWindow == passedOn)
        return;
    m_keysPassedOnByOwnWindow = passedOn;
    if (!passedOn)
        m_reclaimingKeys = false;
    // The person's next click or key press ends it, wherever it goes.
    if (m_personInputWatch)
        m_personInputWatch->deleteLater();
    m_personInputWatch = nullptr;
    if (passedOn) {
        QPointer<DashboardPanelController> self = this;
        m_personInputWatch = new PersonInputWatch(
            [self] {
                if (self)
                    self->setKeysPassedOnByOwnWindow(false);
            },
            [self](QObject* receiver) { return self && self->isWindowBeneath(receiver); },
            [self](QObject* receiver) { return self && self->isPanelOrOwnWindow(receiver); },
            [self] {
                if (!self)
                    return;
                // Asked again, at the person's key: a desktop that refused the first request
                // (it came without the person's doing) grants this one.
                self->m_reclaimingKeys = false;
                self->takeKeysBack();
            },
            this);
    }
}

void DashboardPanelController::handleResignKey(bool afterKeysLanded)
{
    QWidget* window = panel();
    if (!window || !window->isVisible() || m_isDismissing || window->isActiveWindow())
        return;
    if (!m_suppressResignUntil.hasExpired())
        return;
    // The panel's own prompts and editors above it are not a click elsewhere, nor is a
    // dialog or a tool window of Kavo.
    for (QWidget* active = QApplication::activeWindow(); active; active = active->parentWidget()) {
        if (active == window)
            return;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        if (active->windowType() == Qt::Dialog || active->windowType() == Qt::Sheet || active->windowType() == Qt::Tool
            || active->windowType() == Qt::Popup)
            return;
        // A window outside the window manager's care (the tray icon's, which a tray may give the
        // keys as it docks it) is no window the person went to: the keys come back.
        if (active->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
            askForTheKeysOnce();
            return;
        }
    }
    // Not a click elsewhere: the window manager passed on to another of Kavo's windows the keys a
    // closing question of the panel gave back. They come back to the panel. Keys another
    // application took stay there.
    if (m_keysPassedOnByOwnWindow && QApplication::activeWindow()) {
        askForTheKeysOnce();
        return;
    }
    // Between a closing question and the window the keys go to, no window of Kavo has them (and
    // Kavo may learn of the question's closing only after this): only keys still away a moment
    // later went to another application.
    if ((m_keysPassedOnByOwnWindow || m_ownWindowHasKeys) && !afterKeysLanded) {
        QPointer<DashboardPanelController> self = this;
        QTimer::singleShot(kDashboardKeysInTransit, this, [self] {
            if (self)
                self->handleResignKey(true);
        });
        return;
    }
    hidePanel();
}

bool DashboardPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel()) {
        if (event->type() == QEvent::WindowActivate) {
            m_reclaimingKeys = false;
        } else if (event->type() == QEvent::Hide) {
            // Hidden however it happened: refreshes stop until the next show.
            m_viewModel->deactivate();
        } else if (event->type() == QEvent::WindowDeactivate && panel()->isVisible()) {
            QPointer<DashboardPanelController> self = this;
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->handleResignKey();
            });
        }
    }
    return FloatingPanelController::eventFilter(watched, event);
}

void attachToDashboardPanel(QWidget* window)
{
    if (!window)
        return;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate == window || !candidate->isVisible()
            || candidate->windowTitle() != QLatin1String(DashboardPanelController::kPanelTitle))
            continue;
        const Qt::WindowFlags flags = window->windowFlags();
        const bool wasVisible = window->isVisible();
        window->setParent(candidate, flags | Qt::Window | Qt::WindowStaysOnTopHint);
        if (wasVisible)
            window->show();
        return;
    }
}
