#pragma once

#include <QToolButton>

// A plain button of the tool views: its text in the font and ink its view gives, with no frame
// or fill. It is a Tab stop, ringed in the accent while the keyboard has moved the focus to it
// (the frameless style sheet drops the style's own focus frame); Space presses it, and Return
// through the application's focused-button rule.
class ToolPlainButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ToolPlainButton(QWidget* parent = nullptr);

    // The accent ring of a frameless button the keyboard has moved the focus to; nothing else.
    static void paintKeyboardFocusRing(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;
};
