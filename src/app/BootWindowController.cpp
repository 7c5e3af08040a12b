#include "app/BootWindowController.h"

#include "app/ModalDialogs.h"

#include "platform/WindowOpacity.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool g_mainWindowHiddenForBoot = false;

// Frameless panel that can be moved by dragging its background.
class BootPanel final : public QWidget
{
public:
    BootPanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("KavoBootPanel"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
        setFixedSize(BootWindowController::panelWidth, BootWindowController::panelHeight);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
            m_dragging = true;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            move(event->globalPosition().toPoint() - m_dragOffset);
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_dragging = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace

bool isMainWindowHiddenForBoot()
{
    return g_mainWindowHiddenForBoot;
}

BootWindowController::BootWindowController()
    : m_isDark([] { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; })
    , m_activate([](QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    })
{
}

BootWindowController& BootWindowController::shared()
{
    static BootWindowController controller; // thread-safe one-time initialisation
    return controller;
}

QColor BootWindowController::panelBackground(bool dark)
{
    return dark ? QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1.0f) : QColor::fromRgbF(0.97f, 0.97f, 0.96f, 1.0f);
}

void BootWindowController::update(QWidget* mainWindow, bool hideMain, bool showPanel, const RootFactory& makeRoot)
{
    m_mainWindow = mainWindow;
    m_lastHideMain = hideMain;
    m_lastShowPanel = showPanel;

    if (hideMain && !m_mainHidden) {
        g_mainWindowHiddenForBoot = true;
        if (mainWindow) {
            WindowOpacity::set(mainWindow, 0);
            mainWindow->hide();
        }
        m_mainHidden = true;
    } else if (!hideMain && !m_mainHidden && mainWindow && mainWindow->windowOpacity() < 1) {
        WindowOpacity::set(mainWindow, 1);
    }

    if (showPanel) {
        this->showPanel(makeRoot);
        return;
    }
    hidePanel();
    if (hideMain)
        return;

    if (m_mainHidden) {
        if (mainWindow) {
            WindowOpacity::set(mainWindow, 1);
            // Typed in elsewhere meanwhile (the quick panel), the keys stay there.
            QWidget* typingIn = otherWindowWithTheKeys(mainWindow, m_panel);
            mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, typingIn != nullptr);
            mainWindow->show();
            mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
            if (typingIn) {
                returnKeysToWindow(typingIn);
            } else {
                mainWindow->raise();
                if (m_activate)
                    m_activate(mainWindow);
            }
        }
        m_mainHidden = false;
        m_mainWindow = nullptr;
        g_mainWindowHiddenForBoot = false;
    }
    if (!m_didNotifyMainRevealed) {
        m_didNotifyMainRevealed = true;
        if (m_onMainWindowRevealed)
            m_onMainWindowRevealed();
    }
}

void BootWindowController::showPanel(const RootFactory& makeRoot)
{
    if (!m_panel) {
        auto* panel = new BootPanel;
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, panelBackground(m_isDark && m_isDark()));
        panel->setPalette(palette);

        QScreen* screen = m_mainWindow ? m_mainWindow->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect visible = screen->availableGeometry();
            const int x = int(std::floor(visible.x() + visible.width() / 2.0 - panelWidth / 2.0));
            const int y = int(std::floor(visible.y() + visible.height() / 2.0 - panelHeight / 2.0));
            panel->setGeometry(x, y, panelWidth, panelHeight);
        }
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        if (makeRoot) {
            if (QWidget* root = makeRoot())
                layout->addWidget(root);
        }
        m_panel = panel;
    }
    // Typed in elsewhere meanwhile (the quick panel), the keys stay there.
    QWidget* typingIn = otherWindowWithTheKeys(m_panel);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating, typingIn != nullptr);
    m_panel->show();
    if (typingIn) {
        returnKeysToWindow(typingIn);
    } else {
        m_panel->raise();
        m_panel->activateWindow();
    }
    m_panelVisible = true;
}

void BootWindowController::hidePanel()
{
    if (!m_panel && !m_panelVisible)
        return;
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = nullptr;
    m_panelVisible = false;
}

void BootWindowController::setOnMainWindowRevealed(std::function<void()> callback)
{
    m_onMainWindowRevealed = std::move(callback);
    if (m_didNotifyMainRevealed && m_onMainWindowRevealed)
        m_onMainWindowRevealed();
}

void BootWindowController::resetForTesting()
{
    if (m_panel)
        delete m_panel.data();
    m_panel = nullptr;
    m_mainWindow = nullptr;
    m_mainHidden = false;
    m_panelVisible = false;
    m_didNotifyMainRevealed = false;
    m_lastHideMain = true;
    m_lastShowPanel = false;
    m_onMainWindowRevealed = nullptr;
    g_mainWindowHiddenForBoot = false;
}
