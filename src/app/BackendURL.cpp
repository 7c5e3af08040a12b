#include "app/BackendURL.h"

#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"

namespace {

constexpr int kMaxPathIDBytes = 256;

QString trimmedSlashes(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u'/')
        ++start;
    while (end > start && text.at(end - 1) == u'/')
        --end;
    return text.mid(start, end - start);
}

QString encodedSegment(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QUrl appendingEncodedSegments(const QUrl& url, const QStringList& segments)
{
    if (segments.isEmpty())
        return url;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString& segment : segments)
        encoded << encodedSegment(segment);
    QUrl result = url;
    result.setPath(path + encoded.join(u'/'), QUrl::TolerantMode);
    return result;
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : 80);
}

} // namespace

bool isSafePathID(const QString& id)
{
    const QByteArray utf8 = id.toUtf8();
    if (utf8.isEmpty() || utf8.size() > kMaxPathIDBytes)
        return false;
    if (utf8.contains('/') || utf8.contains(".."))
        return false;
    bool onlyDots = true;
    for (const char c : utf8) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
        onlyDots = onlyDots && c == '.';
    }
    // "." names the parent route once a URL is normalised.
    return !onlyDots;
}

QString pathIDOrInvalid(const QString& id)
{
    return isSafePathID(id) ? id : QString::fromLatin1(kInvalidPathID);
}

QUrl appendingPathSegments(const QUrl& url, const QString& path)
{
    return appendingEncodedSegments(url, trimmedSlashes(path).split(u'/', Qt::SkipEmptyParts));
}

QUrl appendingPathSegment(const QUrl& url, const QString& segment)
{
    return appendingEncodedSegments(url, {segment});
}

std::optional<QUrl> appendingPathAndQuery(const QUrl& url, const QStringList& components, const QueryItems& queryItems)
{
    QStringList segments;
    for (const QString& component : components) {
        const QString trimmed = trimmedSlashes(component);
        if (trimmed.isEmpty())
            continue;
        segments << trimmed.split(u'/', Qt::SkipEmptyParts);
    }
    if (segments.isEmpty())
        return std::nullopt;
    const QUrl withPath = appendingEncodedSegments(url, segments);
    if (queryItems.isEmpty())
        return withPath;
    const QUrl withQuery = withQueryItems(withPath, queryItems);
    return withQuery.isValid() ? withQuery : withPath;
}

QUrl withQueryItems(const QUrl& url, const QueryItems& queryItems)
{
    QStringList pairs;
    pairs.reserve(queryItems.size());
    for (const auto& [name, value] : queryItems)
        pairs << encodedSegment(name) + u'=' + encodedSegment(value);
    QUrl result = url;
    if (pairs.isEmpty())
        result.setQuery(QString());
    else
        result.setQuery(pairs.join(u'&'), QUrl::TolerantMode);
    return result;
}

QueryItems makeQueryItems(const QMap<QString, QString>& query)
{
    QueryItems items;
    items.reserve(query.size());
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        items.append({it.key(), it.value()});
    return items;
}

QUrl loopbackNormalizedURL(const QUrl& url)
{
    if (url.host().isEmpty() || url.host().toLower() != u"localhost")
        return url;
    QUrl result = url;
    result.setHost(QStringLiteral("127.0.0.1"));
    return result.isValid() ? result : url;
}

std::optional<QUrl> backendURL(const QString& path, const std::optional<QUrl>& baseURL)
{
    if (!baseURL)
        return std::nullopt;
    const QString trimmed = trimmedSlashes(path);
    if (trimmed.isEmpty())
        return *baseURL;
    return appendingPathSegments(*baseURL, trimmed);
}

std::optional<QUrl> backendURL(const QString& path, const BackendEndpoint* backend)
{
    return backend ? backendURL(path, baseURLOf(backend)) : std::nullopt;
}

std::optional<QUrl> backendURL(const QString& path, PythonBackend* backend)
{
    return backendURL(path, endpointOf(backend));
}

std::optional<QUrl> backendURLForID(const QString& path, const QString& id, const std::optional<QUrl>& baseURL)
{
    const std::optional<QUrl> url = backendURL(path, baseURL);
    if (!url)
        return std::nullopt;
    return appendingPathSegment(*url, pathIDOrInvalid(id));
}

bool isLocalBackendURL(const QUrl& url, const std::optional<QUrl>& backendBaseURL)
{
    if (!backendBaseURL || !url.isValid() || !backendBaseURL->isValid())
        return false;
    const QUrl target = loopbackNormalizedURL(url);
    const QUrl origin = loopbackNormalizedURL(*backendBaseURL);
    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    if (target.host().isEmpty() || !target.userInfo().isEmpty())
        return false;
    return scheme == origin.scheme().toLower()
        && target.host().toLower() == origin.host().toLower()
        && effectivePort(target) == effectivePort(origin);
}

bool isLocalBackendURL(const QUrl& url)
{
    PythonBackend* backend = PythonBackend::current();
    return backend && isLocalBackendURL(url, backend->baseURL());
}
