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
    // Highlights the first entry that can be chosen of a menu the keys opened (once it shows), so
    // the arrows and Return go on from there and a screen reader hears where they stand. A menu
    // already on an entry keeps it.
    static void startOnFirstEntry(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuOpenedByKey(QMenu* menu, QWidget* button);
    QMenu* m_menu;
    QWidget* m_button;
    bool m_byPointer = false;
};
