#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// What the main window's close button does. With a tray icon the window only goes away: Kavo
// keeps running, and the tray's "Show Kavo" (or launching Kavo again) brings it back. Without a
// tray nothing would be left on screen to come back by, so closing the window quits Kavo
// through its quit path, wherever the user is (the agreement, the wizard or the chat).
class MainWindowCloseRule : public QObject
{
    Q_OBJECT
public:
    MainWindowCloseRule(QWidget* window, std::function<bool()> trayShown, std::function<void()> quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<bool()> m_trayShown;
    std::function<void()> m_quit;
};
