#include "quickpanel/CompactPanelController.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/WindowKeysRequest.h"
#include "design/MotionContextProvider.h"
#include "platform/FloatingPanelHints.h"
#include "platform/Notifications.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/HandoffActivities.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "quickpanel/QuickPanelSizing.h"
#include "quickpanel/QuickPanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

QScreen* quickPanelScreen(const QWidget* panel)
{
    if (panel && panel->screen())
        return panel->screen();
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

CompactPanelController::CompactPanelController(PythonBackend* backend, ThemeController*, AppState* appState, QObject* parent)
    : CompactPanelController(endpointOf(backend), appState, parent)
{
}

CompactPanelController::CompactPanelController(BackendEndpoint* backend, AppState* appState, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_focusTrigger(new CompactPanelFocusTrigger(this))
{
    Notifications::addObserver(
        KavoIntentNotification::openQuickPanelWithPrompt, this, [this](const Notification& notification) {
            const QVariant prompt = notification.userInfo.value(QStringLiteral("prompt"));
            const std::optional<QString> text =
                prompt.typeId() == QMetaType::QString ? std::optional<QString>(prompt.toString()) : std::nullopt;
            // After the poster has returned, as a notification delivered on the main queue would be.
            QTimer::singleShot(0, this, [this, text] {
                m_focusTrigger->setPendingPrompt(text);
                showPanel();
            });
        });
}

CompactPanelController::~CompactPanelController()
{
    delete m_panel;
}

QWidget* CompactPanelController::panel() const
{
    return m_panel;
}

CompactQuickView* CompactPanelController::quickView() const
{
    return m_view;
}

CompactQuickViewModel* CompactPanelController::model() const
{
    return m_model;
}

bool CompactPanelController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void CompactPanelController::buildPanel()
{
    QScreen* screen = quickPanelScreen(nullptr);
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const int width = QuickPanelSizing::initialPanelWidth(visible.width());
    m_panel = new QuickPanelWindow;
    m_panel->resize(width, 132);
    m_panel->setMinimumSize(460, 132);
    if (visible.width() > 0) {
        // The widest a panel may grow is never below its narrowest.
        const int maxWidth = std::max(460, int(std::floor(0.4 * visible.width())));
        const int maxHeight = std::max(132, int(std::floor(0.9 * visible.height())));
        m_panel->setMaximumSize(maxWidth, maxHeight);
    }
    m_model = new CompactQuickViewModel(m_backend, m_appState, m_focusTrigger, m_panel);
    m_model->keepUnsentText();
    m_view = new CompactQuickView(m_model, m_backend, m_panel);
    const QPointer<CompactPanelController> self = this;
    m_view->onDismiss = [self] {
        if (self)
            self->hidePanel();
    };
    m_view->onPreferredSizeChange = [self](double height, double progress) {
        if (self)
            self->resizePanel(height, progress);
    };
    m_panel->embed(m_view);
    m_panel->setFocusProxy(m_view->composer());
    m_lastAnimatedPanelSize = m_panel->size();
}

void CompactPanelController::showPanel()
{
    if (!m_panel)
        buildPanel();
    QScreen* screen = quickPanelScreen(nullptr);
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_panel->move(area.center() - QPoint(m_panel->width() / 2, m_panel->height() / 2));
    }
    FloatingPanelHints::apply(m_panel);
    publishQuickPanelHandoff();
    m_keysReturn.remember(m_panel);
    m_panel->show();
    m_panel->raise();
    // Only the panel takes the keyboard; the main window is neither raised nor restored.
    WindowKeysRequest::activate(m_panel);
    m_focusTrigger->bumpShowCount();
    Notifications::post(KavoNotification::quickPanelDidOrderFront, {}, m_panel);
}

void CompactPanelController::hidePanel()
{
    if (!m_panel)
        return;
    const bool hadKeys = m_panel->isActiveWindow();
    Notifications::post(KavoNotification::quickPanelWillOrderOut);
    m_panel->hide();
    m_keysReturn.giveBack(hadKeys);
}

void CompactPanelController::toggle()
{
    if (isPanelVisible())
        hidePanel();
    else
        showPanel();
}

void CompactPanelController::bringPanelForward()
{
    if (!isPanelVisible()) {
        showPanel();
        return;
    }
    m_panel->raise();
    WindowKeysRequest::activate(m_panel);
    if (m_model)
        m_model->requestComposerFocus();
}

void CompactPanelController::resizePanel(double contentHeight, double widthProgress)
{
    if (!m_panel)
        return;
    QScreen* screen = quickPanelScreen(m_panel);
    const QRect frame = screen ? screen->geometry() : QRect();
    const QRect current = m_panel->geometry();
    const QuickPanelSizing::ResizeTarget target =
        QuickPanelSizing::resizeTarget(contentHeight, widthProgress, current, frame, m_panel->minimumSize());
    if (std::abs(m_lastAnimatedPanelSize.width() - target.size.width()) < 8
        && std::abs(m_lastAnimatedPanelSize.height() - target.size.height()) < 8)
        return;
    m_lastAnimatedPanelSize = target.size;
    if (std::abs(target.size.width() - current.width()) < 8 && std::abs(target.size.height() - current.height()) < 8)
        return;
    if (m_animation)
        m_animation->stop();
    if (MotionContextProvider::shared().reduceMotion() || !m_panel->isVisible()) {
        m_panel->setGeometry(target.frame);
        return;
    }
    auto* animation = new QPropertyAnimation(m_panel, "geometry", m_panel);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(current);
    animation->setEndValue(target.frame);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
