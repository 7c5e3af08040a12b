#include "window/MenuBarStatusController.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "design/SymbolIcon.h"
#include "platform/Log.h"
#include "platform/TrayPanelColors.h"
#include "quickpanel/HandoffActivities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcMenuBarStatus, "MenuBarStatusController")

namespace {

// Our drawn glyph under the name of an installed icon: Qt's D-Bus tray sends a named icon's name
// beside its pixmaps, and an X11 tray is still drawn from the pixmaps.
class NamedTrayIconEngine : public QIconEngine
{
public:
    NamedTrayIconEngine(const QIcon& drawn, const QString& name) : m_drawn(drawn), m_name(name) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_drawn.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_drawn.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_drawn.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return m_drawn.pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_drawn.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    bool isNull() override { return m_drawn.isNull(); }
    QIconEngine* clone() const override { return new NamedTrayIconEngine(m_drawn, m_name); }

private:
    QIcon m_drawn;
    QString m_name;
};

QIcon namedWhenInstalled(const QIcon& drawn, const QString& name)
{
    if (!QIcon::hasThemeIcon(name))
        return drawn;
    return QIcon(new NamedTrayIconEngine(drawn, name));
}

} // namespace

MenuBarStatusController::MenuBarStatusController(QObject* parent)
    : QObject(parent)
{
}

MenuBarStatusController::~MenuBarStatusController() = default;

QString MenuBarStatusController::toolTipForCount(int count)
{
    if (count < 1)
        return QStringLiteral("Kavo");
    return QStringLiteral("Kavo — %1 subagent%2 running").arg(count).arg(count == 1 ? "" : "s");
}

QString MenuBarStatusController::trayIconName(const QString& symbol)
{
    return symbol == QLatin1String("brain.head.profile.fill") ? QStringLiteral("kavo-tray-busy")
                                                              : QStringLiteral("kavo-tray");
}

QIcon MenuBarStatusController::trayIcon(const QString& symbol, const std::optional<QColor>& panelInk)
{
    if (panelInk)
        return namedWhenInstalled(SymbolIcon::tinted(symbol, *panelInk), trayIconName(symbol));
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48}) {
        const int rim = std::max(1, side / 16);
        const int glyphSide = side - 2 * rim;
        const QPixmap light = SymbolIcon::pixmap(symbol, QColor(0xF4, 0xF4, 0xF4), glyphSide);
        const QPixmap dark = SymbolIcon::pixmap(symbol, QColor(0x1A, 0x1A, 0x1A, 0xE0), glyphSide);
        QPixmap frame(side, side);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        for (int dx = -rim; dx <= rim; ++dx) {
            for (int dy = -rim; dy <= rim; ++dy) {
                if (dx != 0 || dy != 0)
                    painter.drawPixmap(rim + dx, rim + dy, dark);
            }
        }
        painter.drawPixmap(rim, rim, light);
        painter.end();
        icon.addPixmap(frame);
    }
    return namedWhenInstalled(icon, trayIconName(symbol));
}

QString MenuBarStatusController::toolTip() const
{
    return m_statusItem ? m_statusItem->toolTip() : QString();
}

void MenuBarStatusController::install(AppState* appState)
{
    m_appState = appState;
    m_statusItem.reset(); // a second install leaves exactly one item
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(showMainWindowTitle(), this, &MenuBarStatusController::showMainWindow);
    m_menu->addSeparator();
    m_menu->addAction(tr("Open Quick Panel"), this, &MenuBarStatusController::openQuickPanelFromMenu);
    m_menu->addAction(tr("Mission Control"), this, &MenuBarStatusController::openMissionControl);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), QKeySequence(QKeySequence::Quit), this, &MenuBarStatusController::quitApp);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcMenuBarStatus) << "no system tray on this desktop; the status item is absent";
        return;
    }
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_symbol = QStringLiteral("brain.head.profile");
    m_statusItem->setIcon(trayIcon(m_symbol, TrayPanelColors::foreground()));
    m_statusItem->setContextMenu(m_menu.get());

    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { statusItemClicked(reason); });
    m_statusItem->show();
    update(m_appState ? m_appState->activeSubagentCount() : 0);
}

void MenuBarStatusController::update(int count)
{
    if (!m_statusItem)
        return;
    m_symbol = count < 1 ? QStringLiteral("brain.head.profile") : QStringLiteral("brain.head.profile.fill");
    if (!SymbolIcon::hasBundledSymbol(m_symbol) && QIcon::fromTheme(SymbolIcon::themeIconName(m_symbol)).isNull())
        m_symbol = QStringLiteral("brain.head.profile");
    m_statusItem->setIcon(trayIcon(m_symbol, TrayPanelColors::foreground()));
    m_statusItem->setToolTip(toolTipForCount(count));
}

void MenuBarStatusController::statusItemClicked(int activationReason)
{
    if (activationReason == QSystemTrayIcon::Trigger)
        openQuickPanel();
}

bool MenuBarStatusController::isShownInTray() const
{
    return m_statusItem && m_statusItem->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QString MenuBarStatusController::showMainWindowTitle()
{
    return tr("Show Kavo");
}

void MenuBarStatusController::showMainWindow()
{
    if (onShowMainWindow)
        onShowMainWindow();
}

void MenuBarStatusController::openQuickPanel()
{
    if (m_appState)
        AppCommands::invoke(m_appState->commands()->onOpenQuickPanel);
    publishQuickPanelHandoff();
}

void MenuBarStatusController::openQuickPanelFromMenu()
{
    if (!onShowQuickPanel) {
        openQuickPanel();
        return;
    }
    onShowQuickPanel();
    publishQuickPanelHandoff();
}

void MenuBarStatusController::quitApp()
{
    if (onQuit)
        onQuit();
    else
        QCoreApplication::quit();
}

void MenuBarStatusController::openMissionControl()
{
    if (m_appState)
        m_appState->toggleMissionControl();
}
