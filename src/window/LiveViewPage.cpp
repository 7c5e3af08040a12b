#include "window/LiveViewPage.h"

#include "app/BackendURL.h"

#include <QChar>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QMap>

namespace LiveViewPage {

std::optional<QUrl> pageURL(const QUrl& baseURL, const QString& threadID)
{
    if (threadID.isEmpty() || !baseURL.isValid())
        return std::nullopt;
    const QUrl url = appendingPathSegments(baseURL, QStringLiteral("live_view"));
    return withQueryItems(url, makeQueryItems({{QStringLiteral("thread_id"), threadID}}));
}

QNetworkCookie authCookie(const QUrl& baseURL, const QString& authToken)
{
    QNetworkCookie cookie(QByteArrayLiteral("kavo_auth"), authToken.toUtf8());
    cookie.setDomain(baseURL.host());
    cookie.setPath(QStringLiteral("/"));
    cookie.setHttpOnly(true);
    cookie.setSecure(false);
    cookie.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    return cookie;
}

bool allowsNavigation(const QUrl& target, const QUrl& baseURL)
{
    if (!target.isValid() || !baseURL.isValid())
        return false;
    return target.scheme().compare(baseURL.scheme(), Qt::CaseInsensitive) == 0
           && target.host().compare(baseURL.host(), Qt::CaseInsensitive) == 0
           && target.port(baseURL.scheme() == QLatin1String("https") ? 443 : 80)
                  == baseURL.port(baseURL.scheme() == QLatin1String("https") ? 443 : 80);
}

std::optional<QString> switchThreadScript(const QString& threadID)
{
    if (threadID.isEmpty())
        return std::nullopt;
    // A one-element array gives the id as a JSON string literal.
    const QByteArray array = QJsonDocument(QJsonArray{threadID}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    return QStringLiteral("if (window.switchThread) { window.switchThread(") + literal + QStringLiteral("); }");
}

QString styleScript(const QString& stylesheet)
{
    QString escaped = stylesheet;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    escaped.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    const QStringList lines{
        QStringLiteral("(function() {"),
        QStringLiteral("  var s = document.createElement('style');"),
        QStringLiteral("  s.setAttribute('data-kavo-motion', 'plan-c');"),
        QStringLiteral("  s.appendChild(document.createTextNode(`") + escaped + QStringLiteral("`));"),
        QStringLiteral("  (document.head || document.documentElement).appendChild(s);"),
        QStringLiteral("})();"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString bundledStylesheet()
{
    QFile file(QStringLiteral(":/LiveViewMotion.css"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::optional<ImageViewerContent> imageFromMessage(const QJsonObject& body)
{
    const QJsonValue value = body.value(QLatin1String("dataUrl"));
    if (!value.isString())
        return std::nullopt;
    const QString dataURL = value.toString();
    const qsizetype comma = dataURL.indexOf(QLatin1Char(','));
    if (!dataURL.startsWith(QLatin1String("data:")) || comma < 0)
        return std::nullopt;
    // Pages may break long payloads into lines: whitespace is not part of the bytes.
    QByteArray payload = dataURL.mid(comma + 1).toLatin1();
    payload.removeIf([](char c) { return QChar::isSpace(static_cast<uchar>(c)); });
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return ImageViewerContent::fromData(decoded.decoded);
}

} // namespace LiveViewPage
