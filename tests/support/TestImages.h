#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QUrl>

// A small solid PNG as a data URL: an image a message can carry without any server.
inline QUrl pngDataURL(const QColor& color, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QUrl(QString::fromLatin1("data:image/png;base64," + bytes.toBase64()));
}
