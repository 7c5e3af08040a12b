#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

// The bytes of a small solid PNG.
inline QByteArray pngBytes(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small solid PNG as a data URL: an image a message can carry without any server.
inline QUrl pngDataURL(const QColor& color, QSize size = QSize(120, 80))
{
    return QUrl(QString::fromLatin1("data:image/png;base64," + pngBytes(size, color).toBase64()));
}

// A transparent image of `size` points at `ratio` device pixels a point, to paint into.
inline QImage transparentImage(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of one colour channel between two images of one size.
inline int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}
