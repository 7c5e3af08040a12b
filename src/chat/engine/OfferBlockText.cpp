#include "chat/engine/OfferBlockText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

namespace OfferBlockText {

std::optional<QJsonObject> firstBlockObject(const QString& text, QStringView startMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return std::nullopt;
    const qsizetype bodyStart = start + startMarker.size();
    const qsizetype end = text.indexOf(QStringView(kEndMarker), bodyStart);
    if (end < 0)
        return std::nullopt;
    const QByteArray json = trimmed(text.mid(bodyStart, end - bodyStart)).toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString strippingFirstBlock(const QString& text, QStringView startMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return text;
    const QString before = text.left(start);
    const qsizetype end = text.indexOf(QStringView(kEndMarker), start + startMarker.size());
    if (end < 0)
        return trimmed(before);
    return trimmed(before + text.mid(end + QStringView(kEndMarker).size()));
}

QString strippingEveryBlock(const QString& text, QStringView startMarker)
{
    QString kept;
    qsizetype position = 0;
    while (true) {
        const qsizetype start = text.indexOf(startMarker, position);
        if (start < 0) {
            kept += text.mid(position);
            break;
        }
        kept += text.mid(position, start - position);
        const qsizetype end = text.indexOf(QStringView(kEndMarker), start + startMarker.size());
        if (end < 0)
            break;
        position = end + QStringView(kEndMarker).size();
    }
    return trimmed(kept);
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

QString prefixCharacters(const QString& text, int count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace OfferBlockText
