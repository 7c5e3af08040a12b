#include "window/MenuBarStatusController.h"

#include "app/AppState.h"
#include "platform/Log.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

KAVO_LOGGING_CATEGORY(lcMenuBarStatus, "MenuBarStatusController")

namespace {
QIcon symbolIcon(const QString& symbol)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(symbol));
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

QString MenuBarStatusController::toolTip() const
{
    return m_statusItem ? m_statusItem->toolTip() : QString();
}

void MenuBarStatusController::install(AppState* appState)
{
    m_appState = appState;
    m_statusItem.reset(); // a second install leaves exactly one item
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcMenuBarStatus) << "no system tray on this desktop; the status item is absent";
        return;
    }
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_symbol = QStringLiteral("brain.head.profile");
    m_statusItem->setIcon(symbolIcon(m_symbol));

    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(tr("Open Quick Panel"), this, &MenuBarStatusController::openQuickPanel);
    m_menu->addAction(tr("Mission Control"), this, &MenuBarStatusController::openMissionControl);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), QKeySequence(QKeySequence::Quit), qApp, &QCoreApplication::quit);
    m_statusItem->setContextMenu(m_menu.get());

    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openQuickPanel();
    });
    m_statusItem->show();
    update(m_appState ? m_appState->activeSubagentCount() : 0);
}

void MenuBarStatusController::update(int count)
{
    if (!m_statusItem)
        return;
    m_symbol = count < 1 ? QStringLiteral("brain.head.profile") : QStringLiteral("brain.head.profile.fill");
    QIcon icon = symbolIcon(m_symbol);
    if (icon.isNull())
        icon = symbolIcon(QStringLiteral("brain.head.profile"));
    m_statusItem->setIcon(icon);
    m_statusItem->setToolTip(toolTipForCount(count));
}

void MenuBarStatusController::openQuickPanel()
{
    if (m_appState && m_appState->onOpenQuickPanel)
        m_appState->onOpenQuickPanel();
}

void MenuBarStatusController::openMissionControl()
{
    if (m_appState)
        m_appState->toggleMissionControl();
}
