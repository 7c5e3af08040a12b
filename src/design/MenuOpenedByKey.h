#pragma once

#include <QObject>

class QMenu;
class QWidget;

// A button's drop-down menu opened from the keyboard (Space, Return) opens with its first item
// highlighted, so the arrows and Return go on from there; opened by the pointer it highlights
// nothing, as before.
class MenuOpenedByKey : public QObject
{
public:
    // Lives and goes with `menu`.
    static void install(QMenu* menu, QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuOpenedByKey(QMenu* menu, QWidget* button);
    QMenu* m_menu;
    QWidget* m_button;
    bool m_byPointer = false;
};
