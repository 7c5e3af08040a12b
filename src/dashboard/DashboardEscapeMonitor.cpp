#include "dashboard/DashboardEscapeMonitor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

DashboardEscapeMonitor::DashboardEscapeMonitor(QWidget* panel, std::function<void()> onEscape, QObject* parent)
    : QObject(parent), m_panel(panel), m_onEscape(std::move(onEscape))
{
}

DashboardEscapeMonitor::~DashboardEscapeMonitor()
{
    remove();
}

void DashboardEscapeMonitor::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void DashboardEscapeMonitor::remove()
{
    if (!m_installed)
        return;
    qApp->removeEventFilter(this);
    m_installed = false;
}

QWidget* DashboardEscapeMonitor::openDialogOfPanel() const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !m_panel || !modal->isVisible())
        return nullptr;
    for (QWidget* above = modal->parentWidget(); above; above = above->parentWidget()) {
        if (above == m_panel)
            return modal;
    }
    return nullptr;
}

bool DashboardEscapeMonitor::takes(QObject* receiver) const
{
    if (!m_panel || !m_panel->isVisible() || QApplication::activePopupWidget())
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    // A window of the panel's own (a prompt, the feeds editor) closes itself first.
    QWidget* window = widget->window();
    if (window == m_panel)
        return true;
    for (QWidget* above = window->parentWidget(); above; above = above->parentWidget()) {
        if (above == m_panel)
            return false;
    }
    return true;
}

bool DashboardEscapeMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !takes(watched))
        return false;
    // Claimed before any shortcut matches it, then taken by the key press itself.
    key->accept();
    if (type != QEvent::KeyPress)
        return true;
    if (QWidget* dialog = openDialogOfPanel()) {
        // A question of the panel's own is what opened last: Escape answers it, wherever the keys
        // went, and the panel stays.
        dialog->activateWindow();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &escape);
        return true;
    }
    if (m_onEscape)
        m_onEscape();
    return true;
}
