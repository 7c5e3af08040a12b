#pragma once

#include "design/KavoTheme.h"

#include <QPainterPath>
#include <QWidget>

// A glass panel of the modern layout around one content widget: the panel background, a 1-point
// highlight stroked inside the outline (from the floating highlight at the top to clear at the
// bottom) and, drawn by the widget the panel floats on, the floating shadow.
class ModernPanelChrome : public QWidget
{
    Q_OBJECT
public:
    // The panel outline: a capsule, or a rectangle with rounded corners of `cornerRadius`.
    struct Shape
    {
        bool capsule = false;
        qreal cornerRadius = 0;
        static Shape capsuleShape() { return {true, 0}; }
        static Shape rounded(qreal radius) { return {false, radius}; }
        qreal radiusFor(const QSizeF& size) const;
        QPainterPath path(const QRectF& rect) const;
    };

    ModernPanelChrome(QWidget* content, Shape shape, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    Shape shape() const { return m_shape; }
    void setShape(const Shape& shape);
    void setTheme(const KavoTheme& theme, KavoAppearance appearance);
    void setReduceTransparency(bool reduce);
    bool reducesTransparency() const { return m_reduceTransparency; }
    const KavoTheme& theme() const { return m_theme; }

    // Paints the floating shadow of a panel with this outline at `rect` (in the painter's
    // coordinates): black at the shadow's opacity, blurred by half its blur, moved down by y.
    static void paintShadow(QPainter& painter, const QRectF& rect, const Shape& shape,
        const KavoTheme::Elevation::Shadow& shadow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Highlight;

    QWidget* m_content;
    Highlight* m_highlight;
    Shape m_shape;
    KavoTheme m_theme = KavoTheme::standard();
    KavoAppearance m_appearance = KavoAppearance::Light;
    bool m_reduceTransparency = false;
};
