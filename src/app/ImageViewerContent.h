#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

// What the image viewer shows: a URL (a file, a web page's image or a file served by the local
// backend) or the image's bytes.
class ImageViewerContent
{
public:
    static ImageViewerContent fromURL(const QUrl& url) { return ImageViewerContent(url); }
    static ImageViewerContent fromData(const QByteArray& data) { return ImageViewerContent(data); }

    bool isURL() const { return std::holds_alternative<QUrl>(m_value); }
    QUrl url() const { return isURL() ? std::get<QUrl>(m_value) : QUrl(); }
    QByteArray data() const { return isURL() ? QByteArray() : std::get<QByteArray>(m_value); }

    // Callers compare ids to notice that the content changed: the URL's full text, or "data-"
    // followed by the SHA-256 of the bytes, so two different images never share an id.
    QString id() const;

    bool operator==(const ImageViewerContent&) const = default;

private:
    explicit ImageViewerContent(std::variant<QUrl, QByteArray> value) : m_value(std::move(value)) {}

    std::variant<QUrl, QByteArray> m_value;
};
