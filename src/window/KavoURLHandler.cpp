#include "window/KavoURLHandler.h"

#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "text/GraphemeText.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr qsizetype kMaxAddServerValueCharacters = 512;

// The query's items in order, percent-decoded ("+" stays "+"); an item without "=" has no value
// and is left out, as is one whose name does not decode.
QList<std::pair<QString, QString>> kavoURLQueryItems(const QUrl& url)
{
    QList<std::pair<QString, QString>> items;
    if (!url.hasQuery())
        return items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& piece : query.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            continue;
        items.append({QUrl::fromPercentEncoding(piece.left(equals)), QUrl::fromPercentEncoding(piece.mid(equals + 1))});
    }
    return items;
}

} // namespace

bool handleKavoURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("kavo") && scheme != QLatin1String("kavo-app"))
        return false;
    if (url.host().toLower() != QLatin1String("mcp") || url.path().toLower() != QLatin1String("/add"))
        return false;

    static const QStringList accepted{QStringLiteral("transport"), QStringLiteral("server_id"), QStringLiteral("url"),
                                      QStringLiteral("token"),     QStringLiteral("command"),   QStringLiteral("args"),
                                      QStringLiteral("cwd")};
    QVariantMap userInfo;
    for (const auto& [name, value] : kavoURLQueryItems(url)) {
        if (!accepted.contains(name))
            continue;
        if (GraphemeText::countUpTo(value, kMaxAddServerValueCharacters + 1) > kMaxAddServerValueCharacters)
            continue;
        userInfo.insert(name, value);
    }
    Notifications::post(KavoNotification::openMCPAddServer, userInfo);
    return true;
}
