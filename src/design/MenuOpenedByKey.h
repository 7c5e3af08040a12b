#pragma once

#include <QObject>

class QMenu;

// A button's own drop-down menu opened from the keyboard (Space, Return, Alt+Down, F4) opens with
// its first item highlighted, so the arrows and Return go on from there and a screen reader hears
// where they stand; opened by the pointer it highlights nothing, as before. Qt highlights nothing
// either way, so a menu opened by the keys showed silently. As such a menu closes (Escape, a
// choice) and the keys are back on its button, a screen reader is told so: Qt gives the button
// the keys back without a word, and the reader stayed on the menu's entry that had gone.
class MenuOpenedByKey : public QObject
{
    Q_OBJECT
public:
    // Watches every button's menu in the application, once; lives and goes with the application.
    static void install();
    // Highlights the first entry that can be chosen of a menu the keys opened (once it shows), so
    // the arrows and Return go on from there and a screen reader hears where they stand. A menu
    // already on an entry keeps it.
    static void startOnFirstEntry(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
