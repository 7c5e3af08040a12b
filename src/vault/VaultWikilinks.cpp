#include "vault/VaultWikilinks.h"

#include <QUrlQuery>

QString vaultWikilinkTargetTitle(const QString& inner)
{
    const QString trimmed = inner.trimmed();
    const qsizetype bar = trimmed.indexOf(u'|');
    return (bar < 0 ? trimmed : trimmed.left(bar)).trimmed();
}

std::optional<QString> vaultWikilinkTitle(const QUrl& url)
{
    if (url.scheme() != QLatin1String("kavo-wikilink") || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("title"))
            return value.trimmed();
    }
    return std::nullopt;
}

std::optional<QString> vaultWikilinkNoteID(const QString& title, const QList<std::pair<QString, QString>>& notes)
{
    const QString wanted = title.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    for (const auto& [id, noteTitle] : notes) {
        if (noteTitle.trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt;
        found = id;
    }
    return found;
}

std::optional<QUrl> vaultWikilinkURL(const QString& inner)
{
    const QString target = vaultWikilinkTargetTitle(inner);
    if (target.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("kavo-wikilink"));
    url.setHost(QStringLiteral("open"));
    // Fully encoded, so "&", "=", "+" and "#" in a title stay part of it.
    url.setQuery(QStringLiteral("title=") + QString::fromLatin1(QUrl::toPercentEncoding(target)), QUrl::StrictMode);
    return url;
}
