#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// While installed, Escape pressed in any of Kavo's windows runs `onEscape` and goes no further
// (neither a shortcut nor the focused control sees it), so the floating panel closes even when
// another window has the keys. Left alone: an open menu or popup, and the panel's own dialogs
// above it, which close first; while one of those is open, Escape from another window goes to it.
class DashboardEscapeMonitor : public QObject
{
    Q_OBJECT
public:
    DashboardEscapeMonitor(QWidget* panel, std::function<void()> onEscape, QObject* parent = nullptr);
    ~DashboardEscapeMonitor() override;

    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takes(QObject* receiver) const;
    // The panel's own modal dialog (an access question, a prompt) while it is open.
    QWidget* openDialogOfPanel() const;

    QPointer<QWidget> m_panel;
    std::function<void()> m_onEscape;
    bool m_installed = false;
};
