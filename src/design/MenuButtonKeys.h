#pragma once

#include <QObject>

class QToolButton;

// A button with a menu of its own opens that menu from the keyboard too: Alt+Down and F4, as a
// combo box's list opens, and the Menu key or Shift+F10 (a request for a context menu). Qt's
// tool button opens it only from a click on its arrow. A screen reader hears that it has a menu
// and whether the menu is open.
class MenuButtonKeys : public QObject
{
    Q_OBJECT
public:
    // Lives and goes with `button`; give the button its menu first.
    static void attach(QToolButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
