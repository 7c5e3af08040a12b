#pragma once

#include <QObject>

class QWidget;

// A control whose value the mouse wheel steps (a combo box, spin box, date or time field, slider
// or dial) takes the wheel only while it has the keyboard focus, once clicked or tabbed into, as
// desktop applications do. Otherwise the wheel passes on to what holds the control, so a pane
// scrolled past it scrolls on and the control's value (and the setting it saves) stays. Scroll
// bars and the lists of an open popup scroll as before.
class WheelNeedsFocus : public QObject
{
    Q_OBJECT
public:
    // Watches the application's widgets, once; lives and goes with the application.
    static void install();
    // Whether the wheel steps the value of `widget` (a scroll bar moves a view: it does not count).
    static bool stepsValue(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // Qt gives the focus to a control whose policy takes it by the wheel before the control sees
    // the wheel: such a control takes it by click and Tab only.
    static void keepWheelFromGivingFocus(QWidget* widget);
};
