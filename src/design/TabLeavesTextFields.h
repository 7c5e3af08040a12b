#pragma once

#include <QObject>

class QWidget;

// Tab and Shift+Tab leave a multi-line text field of a dialog or of a window that asks for it (the
// settings window), as they leave every other field there: a form's text box that takes Tab as a
// character holds the keyboard in it, and Escape, the one key left, closes the window. Document
// editors in the main window keep Tab as a character.
class TabLeavesTextFields : public QObject
{
    Q_OBJECT
public:
    // Watches the application's text fields, once; lives and goes with the application.
    static void install();
    // The multi-line fields of `window`, a window that is no dialog, pass Tab on too.
    static void applyWithin(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
