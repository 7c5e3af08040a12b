#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QUrl>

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
