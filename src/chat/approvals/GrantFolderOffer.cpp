#include "chat/approvals/GrantFolderOffer.h"

#include "app/FolderGrants.h"
#include "chat/engine/OfferBlockText.h"
#include "chat/engine/ToolCatalogue.h"

#include <QDir>
#include <QFileInfo>

const QString& GrantFolderOffer::startMarker()
{
    static const QString marker = QStringLiteral("<<<kavo_grant_folder>>>");
    return marker;
}

const QSet<QString>& GrantFolderOffer::toolNames()
{
    return ToolCatalogue::names(ToolGroup::folderGrant);
}

std::optional<GrantFolderOffer> GrantFolderOffer::parse(const QString& text)
{
    const std::optional<QJsonObject> object = OfferBlockText::firstBlockObject(text, startMarker());
    if (!object)
        return std::nullopt;
    const std::optional<QString> path = OfferBlockText::stringMember(*object, QStringLiteral("path"));
    if (!path)
        return std::nullopt;
    GrantFolderOffer offer;
    offer.path = OfferBlockText::trimmed(*path);
    if (offer.path.isEmpty() || isTooBroad(offer.path))
        return std::nullopt;
    const QString title = OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("title")).value_or(QString()));
    offer.title = OfferBlockText::prefixCharacters(title.isEmpty() ? QStringLiteral("Grant access to this folder") : title, 80);
    const QString body = OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("body")).value_or(QString()));
    offer.body = OfferBlockText::prefixCharacters(body, 400);
    return offer;
}

QString GrantFolderOffer::stripMarker(const QString& text)
{
    return OfferBlockText::strippingFirstBlock(text, startMarker());
}

QString GrantFolderOffer::expandedPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool GrantFolderOffer::isTooBroad(const QString& path)
{
    const QString trimmed = OfferBlockText::trimmed(path);
    // "~name" (another account's home) is not expanded here, so it is refused with the rest.
    const bool home = trimmed == QLatin1String("~") || trimmed.startsWith(QLatin1String("~/"));
    if (!trimmed.startsWith(u'/') && !home)
        return true;
    return isDisallowedFolder(QDir::cleanPath(expandedPath(trimmed)));
}

QString GrantFolderOffer::folderURL() const
{
    const QString expanded = QDir::cleanPath(expandedPath(OfferBlockText::trimmed(path)));
    const QFileInfo info(expanded);
    if (info.exists() && info.isDir())
        return expanded;
    return QFileInfo(expanded).path();
}
