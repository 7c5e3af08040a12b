#include "design/FirstRunMark.h"

#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <cmath>

QPixmap kavoLogoPixmap(int side, qreal devicePixelRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/images/KavoLogo.svg"));
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QSizeF size = renderer.defaultSize();
        size.scale(pixels, pixels, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((pixels - size.width()) / 2, (pixels - size.height()) / 2), size));
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

FirstRunMark::FirstRunMark(int size, QWidget* parent)
    : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("FirstRunMark"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

void FirstRunMark::setReduceTransparency(bool reduce)
{
    if (m_reduceTransparency == reduce)
        return;
    m_reduceTransparency = reduce;
    update();
}

void FirstRunMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_size, m_size);
    if (!m_reduceTransparency) {
        const QColor accent = ThemeLookup::currentTheme().accent.base;
        QRadialGradient glow(square.center(), 0.5 * m_size);
        glow.setColorAt(0, withAlpha(accent, 0.18));
        glow.setColorAt(1, withAlpha(accent, 0.0));
        // The glow fades out inside the mark's circle, so no square edge shows on the paper.
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(square);
    }
    painter.drawPixmap(square.topLeft(), kavoLogoPixmap(m_size, devicePixelRatioF()));
}
