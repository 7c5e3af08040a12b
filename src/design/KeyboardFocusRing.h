#pragma once

#include <QObject>
#include <QPointer>

class QPainter;
class QRectF;
class QWidget;

// A visible keyboard focus ring for a control whose own drawing shows none, or too faintly (a flat
// or restyled button, a card that acts as one): while the control holds the focus, a ring in the
// theme's ink is drawn just inside its edge, over its own drawing. A focus taken by a click
// draws no ring, as the system's own controls do.
class KeyboardFocusRing : public QObject
{
    Q_OBJECT
public:
    // Gives `control` the ring; it lives and goes with the control. The style then draws no
    // focus mark of its own on the control, so the ring is its one mark.
    static void attach(QWidget* control, int cornerRadius = 8);
    // The same for a text field (or an editable combo box), whose ring shows however the focus
    // came, a click included: the keys type there either way.
    static void attachToField(QWidget* field, int cornerRadius = 4);
    // Whether `control` carries a ring, for the style.
    static bool carriesRing(const QWidget* control);

    // The ring's look, drawn just inside `bounds`: its one home, for the ring and for the style's
    // mark on plain controls.
    static void paint(QPainter* painter, const QRectF& bounds, qreal cornerRadius);
    // Whether a focus that came for `reason` came by the mouse, given whether the last one did:
    // a focus given back (a popup closed, the window active again) counts as the one it restores.
    static bool cameByMouse(bool lastByMouse, Qt::FocusReason reason);

    // Whether the ring shows now.
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardFocusRing(QWidget* control, int cornerRadius, bool onAnyFocus);
    void place();

    QPointer<QWidget> m_control;
    QWidget* m_overlay;
    bool m_byMouse = false;
    bool m_onAnyFocus = false;
};
