#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// A visible keyboard focus ring for a control whose own drawing shows none, or too faintly (a flat
// or restyled button, a card that acts as one): while the control holds the focus, a ring in the
// theme's ink is drawn just inside its edge, over its own drawing. A focus taken by a click
// draws no ring, as the system's own controls do.
class KeyboardFocusRing : public QObject
{
    Q_OBJECT
public:
    // Gives `control` the ring; it lives and goes with the control.
    static void attach(QWidget* control, int cornerRadius = 8);

    // Whether the ring shows now.
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardFocusRing(QWidget* control, int cornerRadius);
    void place();

    QPointer<QWidget> m_control;
    QWidget* m_overlay;
    bool m_byMouse = false;
};
