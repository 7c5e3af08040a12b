#pragma once

#include <QObject>

class QKeyEvent;
class QScrollArea;

// Lets the keyboard read a setup screen's scrolling body, also when nothing in it takes the
// focus: Page Up, Page Down, Home and End, and the arrows when the focused control leaves them,
// scroll the body from anywhere on the screen (the area's parent). While the body overflows and
// holds no Tab stop, the area itself is one, with a focus ring; Return there presses the
// screen's default button, as it does from the buttons.
class SetupScrollKeys : public QObject
{
    Q_OBJECT
public:
    // Gives `scroll` the keys; it lives and goes with the area.
    static void attach(QScrollArea* scroll);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SetupScrollKeys(QScrollArea* scroll);
    bool scrollByKey(const QKeyEvent* key);
    bool pressDefaultButton();
    void updateTabStop();
    bool bodyHoldsTabStop() const;

    QScrollArea* m_scroll;
};
