#include "chat/engine/MultipartFormField.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

QByteArray escapedFormParameter(const QString& text)
{
    QByteArray escaped;
    const QByteArray utf8 = text.toUtf8();
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '"': escaped.append("%22"); break;
        case '\r': escaped.append("%0D"); break;
        case '\n': escaped.append("%0A"); break;
        default: escaped.append(c); break;
        }
    }
    return escaped;
}

void appendFormField(const QString& name, const QString& value, QByteArray& body, const QString& boundary)
{
    body.append("--").append(boundary.toUtf8()).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(escapedFormParameter(name)).append("\"\r\n\r\n");
    body.append(value.toUtf8()).append("\r\n");
}

void appendFormTextPart(QHttpMultiPart& body, const QString& name, const QString& value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + escapedFormParameter(name) + "\"");
    part.setBody(value.toUtf8());
    body.append(part);
}

QString mimeTypeForFileURL(const QUrl& fileURL)
{
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.path();
    if (QFileInfo(path).suffix().isEmpty())
        return QStringLiteral("application/octet-stream");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.name().isEmpty())
        return QStringLiteral("application/octet-stream");
    return type.name();
}
