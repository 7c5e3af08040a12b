#pragma once

#include <QObject>

class QWidget;

// Return (and Enter) on a first-run screen, as dialogs on this desktop take it: a focused button
// is pressed (by the application-wide ReturnPressesFocusedButton); otherwise
// the screen's default button (the one marked `isDefault`), when it shows and is enabled.
class FirstRunReturnKey : public QObject
{
    Q_OBJECT
public:
    // Watches the key presses that reach `screen` unhandled; lives and goes with it.
    static void install(QWidget* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstRunReturnKey(QWidget* screen);
    QWidget* m_screen;
};
