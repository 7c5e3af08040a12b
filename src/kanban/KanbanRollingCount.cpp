#include "kanban/KanbanRollingCount.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

KanbanRollingCount::KanbanRollingCount(int horizontalPadding, int verticalPadding, QWidget* parent)
    : QWidget(parent)
    , m_horizontalPadding(horizontalPadding)
    , m_verticalPadding(verticalPadding)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        m_previous = m_value;
        updateGeometry();
        update();
    });
    setAccessibleName(text());
}

void KanbanRollingCount::setValue(qint64 value, const std::optional<MotionAnimation>& motion)
{
    if (value == m_value)
        return;
    m_animation->stop();
    m_previous = motion ? m_value : value;
    m_value = value;
    setAccessibleName(text());
    updateGeometry();
    if (!motion) {
        m_progress = 1.0;
        update();
        return;
    }
    m_progress = 0.0;
    motion->apply(m_animation);
    m_animation->start();
    update();
}

bool KanbanRollingCount::isRolling() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void KanbanRollingCount::setColors(const QColor& text, const QColor& fill)
{
    m_text = text;
    m_fill = fill;
    update();
}

void KanbanRollingCount::setTextFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

QSize KanbanRollingCount::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const qsizetype digits = std::max(QString::number(m_value).size(), QString::number(m_previous).size());
    const int digitWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    return {int(digits) * digitWidth + 2 * m_horizontalPadding, metrics.height() + 2 * m_verticalPadding};
}

void KanbanRollingCount::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, m_fill);
    painter.setClipPath(capsule);
    painter.setFont(m_font);
    painter.setPen(m_text);

    const QFontMetrics metrics(m_font);
    const int digitWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    const QString now = QString::number(m_value);
    const QString before = QString::number(m_previous);
    const qsizetype digits = std::max(now.size(), before.size());
    const int textWidth = int(digits) * digitWidth;
    const double left = (width() - textWidth) / 2.0;
    const double travel = height();
    // Growing counts roll up (the new digit comes from below), shrinking ones down.
    const double direction = m_value >= m_previous ? 1.0 : -1.0;
    const double t = std::clamp(m_progress, 0.0, 1.2);
    for (qsizetype slot = 0; slot < digits; ++slot) {
        // Digits are aligned on the right, so the units roll under the units.
        const qsizetype fromRight = digits - 1 - slot;
        const QChar newDigit = fromRight < now.size() ? now.at(now.size() - 1 - fromRight) : QChar();
        const QChar oldDigit = fromRight < before.size() ? before.at(before.size() - 1 - fromRight) : QChar();
        const QRectF cell(left + double(slot) * digitWidth, 0, digitWidth, height());
        if (newDigit == oldDigit || t >= 1.0) {
            if (!newDigit.isNull())
                painter.drawText(cell, Qt::AlignCenter, QString(newDigit));
            continue;
        }
        if (!oldDigit.isNull()) {
            painter.setOpacity(std::clamp(1.0 - t, 0.0, 1.0));
            painter.drawText(cell.translated(0, -direction * travel * t), Qt::AlignCenter, QString(oldDigit));
        }
        if (!newDigit.isNull()) {
            painter.setOpacity(std::clamp(t, 0.0, 1.0));
            painter.drawText(cell.translated(0, direction * travel * (1.0 - t)), Qt::AlignCenter, QString(newDigit));
        }
        painter.setOpacity(1.0);
    }
}
