#include "chat/engine/WebUnlockOffer.h"

#include "chat/engine/OfferBlockText.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/WebUnlockStateStore.h"

#include <QJsonDocument>
#include <QJsonObject>

const QString& WebUnlockOffer::startMarker()
{
    static const QString marker = QStringLiteral("<<<kavo_web_unlock>>>");
    return marker;
}

const QSet<QString>& WebUnlockOffer::toolNames()
{
    return ToolCatalogue::names(ToolGroup::pageReader);
}

std::optional<WebUnlockOffer> WebUnlockOffer::parse(const std::optional<QString>& toolName, const QString& text)
{
    if (!toolName || !toolNames().contains(OfferBlockText::trimmed(*toolName)))
        return std::nullopt;
    const std::optional<QJsonObject> object = OfferBlockText::firstBlockObject(text, startMarker());
    if (!object)
        return std::nullopt;
    const QString host = OfferBlockText::stringMember(*object, QStringLiteral("host")).value_or(QString());
    const QString url = OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("url")).value_or(QString()));
    const QString kind = OfferBlockText::trimmed(
                             OfferBlockText::stringMember(*object, QStringLiteral("kind")).value_or(QStringLiteral("generic")))
                             .toLower();
    return normalized(host, url, kind);
}

std::optional<WebUnlockOffer> WebUnlockOffer::normalized(const QString& host, const QString& urlText, const QString& kind)
{
    const QString normalHost = normalizedUnlockHost(host);
    if (normalHost.isEmpty() || normalHost.size() > 253)
        return std::nullopt;
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-_:");
    for (const QChar c : normalHost) {
        if (!allowed.contains(c))
            return std::nullopt;
    }

    const QUrl url(OfferBlockText::trimmed(urlText), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    QString urlHost = url.host(QUrl::FullyEncoded).toLower();
    if (urlHost.isEmpty())
        return std::nullopt;
    if (urlHost.startsWith(QLatin1String("www.")))
        urlHost = urlHost.mid(4);
    if (urlHost != normalHost)
        return std::nullopt;

    QString normalKind = OfferBlockText::trimmed(kind).toLower();
    if (normalKind.isEmpty())
        normalKind = QStringLiteral("generic");
    return WebUnlockOffer{normalHost, url, normalKind};
}

QString WebUnlockOffer::markerBlock(const WebUnlockOffer& offer)
{
    const QJsonObject object{{QStringLiteral("host"), offer.host},
                             {QStringLiteral("url"), offer.url.toString(QUrl::FullyEncoded)},
                             {QStringLiteral("kind"), offer.kind}};
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return startMarker() + u'\n' + json + u'\n' + QStringLiteral("<<<end>>>");
}

QString WebUnlockOffer::stripMarker(const QString& text)
{
    return OfferBlockText::strippingEveryBlock(text, startMarker());
}
