#pragma once

#include <QGraphicsEffect>

// Draws a widget faded and shifted down by a distance, while its layout place stays the same:
// the common look of content coming into view.
class OffsetOpacityEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setOpacity(qreal opacity);
    void setOffset(qreal offset);
    qreal opacity() const { return m_opacity; }
    qreal offset() const { return m_offset; }

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 1;
    qreal m_offset = 0;
};
