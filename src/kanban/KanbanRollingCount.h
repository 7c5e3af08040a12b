#pragma once

#include "design/MotionAnimation.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A count on a capsule whose changed digits roll: up when the count grows, down when it shrinks
// (the lane and mission-log counts).
class KanbanRollingCount : public QWidget
{
    Q_OBJECT
public:
    KanbanRollingCount(int horizontalPadding, int verticalPadding, QWidget* parent = nullptr);

    // `motion` rolls the changed digits; none sets the count at once.
    void setValue(qint64 value, const std::optional<MotionAnimation>& motion);
    qint64 value() const { return m_value; }
    QString text() const { return QString::number(m_value); }
    bool isRolling() const;

    void setColors(const QColor& text, const QColor& fill);
    void setTextFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_horizontalPadding;
    int m_verticalPadding;
    qint64 m_value = 0;
    qint64 m_previous = 0;
    double m_progress = 1.0;
    QColor m_text;
    QColor m_fill;
    QFont m_font;
    QVariantAnimation* m_animation = nullptr;
};
