#pragma once

#include <QObject>

class QKeyEvent;
class QScrollArea;

// Lets the keyboard read a setup screen's scrolling body, also when nothing in it takes the
// focus: Page Up, Page Down, Home and End, and the arrows when the focused control leaves them,
// scroll the body from anywhere on the screen (the area's parent). The area is
// never a Tab stop of its own: a container is not one.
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

    QScrollArea* m_scroll;
};
