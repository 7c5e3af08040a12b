#pragma once

#include <QObject>

class QAbstractButton;

// Return and Enter press the focused button anywhere in the application, as Space does. Qt
// presses only a dialog's auto-default buttons on Return; every other button lets the key go
// to its parent. Only a key the button left unhandled is taken, so buttons that answer Return
// themselves keep doing so, and a key that reaches a parent from any other widget (the
// composer, line edits, lists, a dialog's default button) passes as before. Check boxes and
// radio buttons keep Return for the window's default button.
class ReturnPressesFocusedButton : public QObject
{
    Q_OBJECT
public:
    // Watches the application's key presses, once; lives and goes with the application.
    static void install();
    // Return on `button` while it has the focus does nothing (an approval Return must not give).
    static void keepReturnFrom(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
