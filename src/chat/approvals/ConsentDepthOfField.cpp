#include "chat/approvals/ConsentDepthOfField.h"

#include "design/MotionContextProvider.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass along rows (or columns) of premultiplied ARGB pixels, edges clamped.
void boxPass(QImage& image, int halfWidth, bool horizontal)
{
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * halfWidth + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        auto at = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        int a = 0, r = 0, g = 0, b = 0;
        for (int i = -halfWidth; i <= halfWidth; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(r / window, g / window, b / window, a / window);
            const QRgb out = at(i - halfWidth);
            const QRgb in = at(i + halfWidth + 1);
            a += qAlpha(in) - qAlpha(out);
            r += qRed(in) - qRed(out);
            g += qGreen(in) - qGreen(out);
            b += qBlue(in) - qBlue(out);
        }
    }
}

} // namespace

ConsentDepthOfField::ConsentDepthOfField(QObject* parent)
    : QGraphicsEffect(parent), m_lastAnimation(reducedMotionFallbackAnimation()), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
}

void ConsentDepthOfField::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    m_lastAnimation = transitionAnimation(motion.reduceMotion(), motion.rawPreference());
    m_animation->stop();
    m_lastAnimation.apply(m_animation);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(active ? 1.0 : 0.0);
    m_animation->start();
}

void ConsentDepthOfField::setReduceTransparency(bool reduce)
{
    if (reduce == m_reduceTransparency)
        return;
    m_reduceTransparency = reduce;
    update();
}

ConsentDepthOfField::Values ConsentDepthOfField::valuesFor(bool active, bool reduceTransparency)
{
    if (!active)
        return {};
    return {reduceTransparency ? 0.0 : kBlurRadius, kSaturation, kDimmingOpacity};
}

ConsentDepthOfField::Values ConsentDepthOfField::currentValues() const
{
    const Values from = valuesFor(false, m_reduceTransparency);
    const Values to = valuesFor(true, m_reduceTransparency);
    const qreal t = m_progress;
    return {from.blurRadius + (to.blurRadius - from.blurRadius) * t,
            from.saturation + (to.saturation - from.saturation) * t,
            from.dimmingOpacity + (to.dimmingOpacity - from.dimmingOpacity) * t};
}

MotionAnimation ConsentDepthOfField::transitionAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || rawMotionPreference == MotionPreferenceStorage::rawValue(MotionPreference::Calm))
        return reducedMotionFallbackAnimation();
    return MotionAnimation::easeOut(MotionDuration::medium);
}

QImage ConsentDepthOfField::blurred(const QImage& image, qreal radius)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of half-width r approach a Gaussian whose deviation is about r.
    const int halfWidth = int(std::lround(radius / 2));
    if (halfWidth < 1 || result.isNull())
        return result;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(result, halfWidth, true);
        boxPass(result, halfWidth, false);
    }
    return result;
}

void ConsentDepthOfField::adjustSaturation(QImage& image, qreal saturation)
{
    if (qFuzzyCompare(saturation, 1.0))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const qreal luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            auto mix = [&](int c) { return std::clamp(int(std::lround(luma + saturation * (c - luma))), 0, qAlpha(p)); };
            line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
}

void ConsentDepthOfField::draw(QPainter* painter)
{
    const Values values = currentValues();
    if (m_progress <= 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    adjustSaturation(image, values.saturation);
    const qreal radius = values.blurRadius * source.devicePixelRatio();
    if (radius >= 2 && image.width() >= 8 && image.height() >= 8) {
        // Blurred at half size: a quarter of the work, and the same look at this radius.
        const QSize full = image.size();
        const QImage half = image.scaled(full / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = blurred(half, radius / 2).scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(source.devicePixelRatio());

    const QTransform previous = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    // The dimming layer is paint only: it takes no part in hit testing.
    const QRectF area(offset, QSizeF(image.size()) / image.devicePixelRatio());
    painter->fillRect(area, QColor::fromRgbF(0, 0, 0, float(values.dimmingOpacity)));
    painter->setWorldTransform(previous);
}
