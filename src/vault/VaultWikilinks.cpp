#include "vault/VaultWikilinks.h"

#include <algorithm>

#include <QRegularExpression>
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

QStringList vaultWikilinkTargets(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\[\\[([^\\]\\n]+)\\]\\]"));
    QStringList targets;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QString target = vaultWikilinkTargetTitle(it.next().captured(1));
        if (!target.isEmpty())
            targets.append(target);
    }
    return targets;
}

QStringList vaultBacklinksResolvingTo(const QString& noteID, const QStringList& sources,
                                      const QHash<QString, QString>& texts,
                                      const QList<std::pair<QString, QString>>& notes)
{
    QStringList resolving;
    for (const QString& source : sources) {
        const auto text = texts.constFind(source);
        if (text == texts.constEnd()) {
            resolving.append(source);
            continue;
        }
        const QStringList targets = vaultWikilinkTargets(*text);
        if (std::any_of(targets.cbegin(), targets.cend(),
                        [&](const QString& target) { return vaultWikilinkNoteID(target, notes) == noteID; }))
            resolving.append(source);
    }
    return resolving;
}
