#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

// A button's drop-down menu that opens inside the button's window and screen: under the button,
// its leading edge on the button's, or its trailing edge on the button's when it would run past
// the window's far side (a button at the end of a toolbar); above the button when there is no
// room below.
class MenuStaysInWindow : public QObject
{
public:
    // Lives and goes with `menu`.
    static void install(QMenu* menu, QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuStaysInWindow(QMenu* menu, QWidget* button);
    QMenu* m_menu;
    QPointer<QWidget> m_button;
};
