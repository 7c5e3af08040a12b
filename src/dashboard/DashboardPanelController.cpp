#include "dashboard/DashboardPanelController.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ColorAlpha.h"
#include "design/ThemeController.h"
#include "window/HotkeyManager.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QCursor>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDashboardPanelWidth = 920;
constexpr int kDashboardPanelMargin = 24;

// The panel's rounded, themed background behind the dashboard.
class DashboardPanelSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KavoTheme theme = ThemeController::currentTheme();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, theme.surface.canvas);
        painter.setPen(QPen(theme.surface.separator, 1));
        painter.drawPath(shape);
    }
};

} // namespace

DashboardPanelController::DashboardPanelController(PythonBackend* backend, ThemeController* themeController,
                                                   AppState* appState, HotkeyManager* hotkeyManager, QObject* parent)
    : FloatingPanelController(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
    , m_hotkeyManager(hotkeyManager)
    , m_endpoint(PythonBackendEndpoint::of(backend))
    , m_viewModel(new DashboardViewModel(this))
{
}

DashboardPanelController::DashboardPanelController(BackendEndpoint* endpoint, HotkeyManager* hotkeyManager,
                                                   QObject* parent)
    : FloatingPanelController(parent)
    , m_hotkeyManager(hotkeyManager)
    , m_endpoint(endpoint)
    , m_viewModel(new DashboardViewModel(this))
{
}

int DashboardPanelController::fittedPanelHeight(int contentHeight, int visibleScreenHeight)
{
    const int limit = visibleScreenHeight > 0 ? visibleScreenHeight - 2 * kDashboardPanelMargin : contentHeight;
    return std::max(240, std::min(contentHeight, limit));
}

QWidget* DashboardPanelController::buildPanel()
{
    QWidget* panel = makePanelWindow(QStringLiteral("DashboardPanel"), tr("Dashboard"), QSize(kDashboardPanelWidth, 480));
    panel->setWindowFlag(Qt::FramelessWindowHint, true);
    // Summoned over other applications without taking Kavo forward.
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* surface = new DashboardPanelSurface(panel);
    layout->addWidget(surface);
    auto* inner = new QVBoxLayout(surface);
    inner->setContentsMargins(0, 0, 0, 0);
    m_view = new CompactDashboardView(m_viewModel, m_endpoint, m_hotkeyManager, surface);
    inner->addWidget(m_view);
    m_view->onDismiss = [this] { hidePanel(); };
    m_view->onPreferredHeightChange = [this](int height) { fitToContent(height); };
    panel->installEventFilter(this);
    return panel;
}

void DashboardPanelController::fitToContent(int contentHeight)
{
    QWidget* window = panel();
    if (!window)
        return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const int width = visible.isEmpty() ? kDashboardPanelWidth
                                        : std::min(kDashboardPanelWidth, visible.width() - 2 * kDashboardPanelMargin);
    window->resize(width, fittedPanelHeight(contentHeight, visible.height()));
}

void DashboardPanelController::panelWillShow()
{
    QWidget* window = panel();
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (window && screen) {
        const QRect visible = screen->availableGeometry();
        window->move(visible.center().x() - window->width() / 2, visible.top() + kDashboardPanelMargin * 2);
    }
    m_viewModel->bindBackend(m_endpoint);
}

bool DashboardPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel()) {
        if (event->type() == QEvent::Hide) {
            // Hidden: refreshes stop until the next show.
            m_viewModel->deactivate();
        } else if (event->type() == QEvent::WindowDeactivate && panel()->isVisible()) {
            // A click elsewhere after the panel had the focus hides it; the panel's own
            // prompts and editors above it do not.
            QTimer::singleShot(0, this, [this] {
                QWidget* window = panel();
                if (!window || !window->isVisible() || window->isActiveWindow())
                    return;
                for (QWidget* active = QApplication::activeWindow(); active; active = active->parentWidget()) {
                    if (active == window)
                        return;
                }
                hidePanel();
            });
        }
    }
    return FloatingPanelController::eventFilter(watched, event);
}
