#pragma once

#include <QGraphicsEffect>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

// Draws a widget faded and shifted down by a distance, while its layout place stays the same:
// the common look of content coming into view. Only the part of the widget being painted is
// drawn, so a very tall one (a long reply arriving) costs what its visible part costs.
class OffsetOpacityEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    // `target`: the widget the effect is set on, which also owns it.
    explicit OffsetOpacityEffect(QWidget* target);

    void setOpacity(qreal opacity);
    void setOffset(qreal offset);
    qreal opacity() const { return m_opacity; }
    qreal offset() const { return m_offset; }

protected:
    void draw(QPainter* painter) override;

private:
    // The part of the widget the painter paints, in its own coordinates and before the shift;
    // nothing when all of it is painted.
    std::optional<QRect> paintedSourceRect(QPainter* painter) const;

    QPointer<QWidget> m_target;
    qreal m_opacity = 1;
    qreal m_offset = 0;
};
