#include "chat/engine/MessagePayload.h"

#include "chat/engine/ChatEventPayload.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {
std::optional<QJsonArray> arrayOf(const QJsonObject& payload, const QString& key, QJsonValue::Type elementType)
{
    const QJsonValue value = payload.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (element.type() != elementType)
            return std::nullopt;
    }
    return array;
}

QString urlMatchKey(const QUrl& url)
{
    const QString last = url.fileName();
    return last.isEmpty() ? url.toString(QUrl::FullyEncoded) : last;
}

bool sortedKeysEqual(QStringList lhs, QStringList rhs)
{
    std::sort(lhs.begin(), lhs.end());
    std::sort(rhs.begin(), rhs.end());
    return lhs == rhs;
}
} // namespace

QList<QUrl> parseImageURLs(const QJsonObject& payload)
{
    QList<QUrl> urls;
    const auto entries = arrayOf(payload, QStringLiteral("image_urls"), QJsonValue::String);
    if (!entries)
        return urls;
    for (const QJsonValue& entry : *entries) {
        if (auto url = safeInlineImageURL(entry.toString()))
            urls.append(*url);
    }
    return urls;
}

QList<ChatFileAttachment> parseFileAttachments(const QJsonObject& payload)
{
    QList<ChatFileAttachment> attachments;
    const auto entries = arrayOf(payload, QStringLiteral("file_attachments"), QJsonValue::Object);
    if (!entries)
        return attachments;
    for (const QJsonValue& entry : *entries) {
        const QJsonObject object = entry.toObject();
        const QString filename = object.value(QStringLiteral("filename")).toString().trimmed();
        if (filename.isEmpty())
            continue;
        const QJsonValue urlValue = object.value(QStringLiteral("url"));
        if (!urlValue.isString())
            continue;
        // Same allow-list as inline images: a link from the stream never names a local file.
        const std::optional<QUrl> url = safeInlineImageURL(urlValue.toString());
        if (!url)
            continue;
        attachments.append({filename, *url});
    }
    return attachments;
}

bool imageURLsMatch(const QList<QUrl>& lhs, const QList<QUrl>& rhs)
{
    if (lhs.size() != rhs.size())
        return false;
    QStringList left, right;
    for (const QUrl& url : lhs)
        left.append(urlMatchKey(url));
    for (const QUrl& url : rhs)
        right.append(urlMatchKey(url));
    return sortedKeysEqual(left, right);
}

bool fileAttachmentsMatch(const QList<ChatFileAttachment>& lhs, const QList<ChatFileAttachment>& rhs)
{
    if (lhs.size() != rhs.size())
        return false;
    QStringList left, right;
    for (const ChatFileAttachment& file : lhs)
        left.append(file.filename + u'|' + urlMatchKey(file.url));
    for (const ChatFileAttachment& file : rhs)
        right.append(file.filename + u'|' + urlMatchKey(file.url));
    return sortedKeysEqual(left, right);
}

bool isUUIDString(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text.trimmed()).hasMatch();
}
