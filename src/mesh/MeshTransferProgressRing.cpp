#include "mesh/MeshTransferProgressRing.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/ThemeLookup.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

MeshTransferProgressRing::MeshTransferProgressRing(QWidget* parent, qreal lineWidth)
    : QWidget(parent)
    , m_lineWidth(lineWidth)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("MeshTransferProgressRing"));
    setFixedSize(36, 36);
    m_animation->setDuration(220);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
    setAccessibleName(QStringLiteral("Transfer progress 0 percent"));
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

double MeshTransferProgressRing::clamped(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

void MeshTransferProgressRing::setProgress(double progress)
{
    m_progress = progress;
    const double target = clamped(progress);
    setAccessibleName(QStringLiteral("Transfer progress %1 percent").arg(int(target * 100.0)));
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool animate = !motion.reduceMotion() && motion.rawPreference() != QLatin1String("calm");
    m_animation->stop();
    if (!animate || !isVisible()) {
        m_shown = target;
        update();
        return;
    }
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(target);
    m_animation->start();
}

QString MeshTransferProgressRing::percentText() const
{
    return QString::number(int(clamped(m_progress) * 100.0)) + u'%';
}

void MeshTransferProgressRing::paintEvent(QPaintEvent*)
{
    const KavoTheme& theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_lineWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(withAlpha(theme.ink.secondary, 0.2), m_lineWidth));
    painter.drawEllipse(ring);
    const double shown = clamped(m_shown);
    if (shown > 0.0) {
        QPen arc(theme.accent.base, m_lineWidth);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt's angles run counter-clockwise from three o'clock, in 1/16 degree.
        painter.drawArc(ring, 90 * 16, -int(shown * 360.0 * 16.0));
    }
    QFont font = KavoFonts::caption2(QApplication::font());
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(theme.ink.primary);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(int(shown * 100.0)) + u'%');
}
