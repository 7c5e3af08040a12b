#pragma once

#include <QObject>

// Shift+F10 opens the context menu of what has the keyboard focus, as the Menu key does: on X11
// and Wayland Qt makes a keyboard context menu event only from the Menu key, and many keyboards
// (laptops) have none. A menu opened for either starts on its first entry, as one the keys open
// does, so the arrows go on from there and a screen reader hears where they stand.
class ContextMenuKey : public QObject
{
    Q_OBJECT
public:
    // Watches the application's keys, once; lives and goes with the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // A context menu asked for by the keys, not yet shown, in this turn of the event loop.
    bool m_menuAskedByKeys = false;
};
