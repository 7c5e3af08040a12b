#include "chat/bubbles/VideoLinkDetection.h"

#include "text/GraphemeText.h"
#include "text/LinkDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrlQuery>

namespace {

const QString kShortLinkDomain = QStringLiteral("youtu.be");

const QSet<QString>& recognisedHosts()
{
    static const QSet<QString> hosts{
        QStringLiteral("youtube.com"), QStringLiteral("www.youtube.com"), QStringLiteral("m.youtube.com"),
        QStringLiteral("music.youtube.com"), QStringLiteral("youtube-nocookie.com"), QStringLiteral("www.youtube-nocookie.com"),
        QStringLiteral("youtu.be"), QStringLiteral("www.youtu.be"),
        QStringLiteral("vimeo.com"), QStringLiteral("www.vimeo.com"), QStringLiteral("m.vimeo.com"), QStringLiteral("player.vimeo.com"),
        QStringLiteral("twitch.tv"), QStringLiteral("www.twitch.tv"), QStringLiteral("m.twitch.tv"), QStringLiteral("player.twitch.tv"),
        QStringLiteral("kick.com"), QStringLiteral("www.kick.com"), QStringLiteral("player.kick.com"),
        QStringLiteral("rumble.com"), QStringLiteral("www.rumble.com"),
    };
    return hosts;
}

const QRegularExpression& markdownLinkPattern()
{
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]\\n]{1,300})\\]\\((https?://[^\\s)]+)\\)"));
    return re;
}

const QRegularExpression& youtubeIDPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{5,20}$"));
    return re;
}

const QList<QRegularExpression>& titlePatterns()
{
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("\"([^\"\\n]{3,300})\"")),
        QRegularExpression(QStringLiteral("\u201C([^\u201D\\n]{3,300})\u201D")),
        QRegularExpression(QStringLiteral("\\*\\*([^*\\n]{3,300})\\*\\*")),
    };
    return patterns;
}

QStringList pathSegments(const QUrl& url)
{
    return url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
}

bool isAllNumeric(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const char32_t scalar : text.toUcs4()) {
        if (!QChar::isNumber(scalar))
            return false;
    }
    return true;
}

// The Vimeo path component that names the video: 5 to 20 digits.
std::optional<QString> vimeoVideoComponent(const QUrl& url)
{
    for (const QString& segment : pathSegments(url)) {
        const qsizetype length = GraphemeText::count(segment);
        if (length >= 5 && length <= 20 && isAllNumeric(segment))
            return segment;
    }
    return std::nullopt;
}

std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// Lower-cased text for the keyword test; plain ASCII (most messages) skips the full Unicode
// mapping, which gives the same result there.
bool endsWithAny(const QString& text, QStringView characters)
{
    const QString last = GraphemeText::last(text);
    return last.size() == 1 && characters.contains(last.at(0));
}

} // namespace

std::optional<QString> videoPlatform(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (!recognisedHosts().contains(host))
        return std::nullopt;
    if (host.contains(QLatin1String("youtu")))
        return QStringLiteral("youtube");
    if (host.contains(QLatin1String("vimeo")))
        return QStringLiteral("vimeo");
    if (host.contains(QLatin1String("twitch")))
        return QStringLiteral("twitch");
    if (host.contains(QLatin1String("kick")))
        return QStringLiteral("kick");
    return QStringLiteral("rumble");
}

std::optional<QString> youtubeVideoID(const QUrl& url)
{
    const QString host = url.host().toLower();
    const QStringList segments = pathSegments(url);
    if (host.endsWith(kShortLinkDomain)) {
        if (segments.isEmpty())
            return std::nullopt;
        return segments.first();
    }
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("v")) {
            if (!item.second.isEmpty())
                return item.second;
            break;
        }
    }
    if (segments.size() >= 2) {
        const QString first = segments.first().toLower();
        if (first == QLatin1String("embed") || first == QLatin1String("shorts") || first == QLatin1String("live"))
            return segments.at(1);
    }
    return std::nullopt;
}

bool isPreviewableVideoURL(const QUrl& url, const QString& platform)
{
    const QString absolute = url.toString();
    const QString encoded = QString::fromLatin1(url.toEncoded());
    for (const QString& form : {absolute, encoded}) {
        if (form.contains(QLatin1String("...")) || form.contains(u'\u2026')
            || form.contains(QLatin1String("%E2%80%A6"), Qt::CaseInsensitive))
            return false;
    }
    if (platform == QLatin1String("youtube")) {
        const auto id = youtubeVideoID(url);
        return id && youtubeIDPattern().match(*id).hasMatch();
    }
    if (platform == QLatin1String("vimeo"))
        return vimeoVideoComponent(url).has_value();
    return url.path().size() > 1 || !url.query().isEmpty();
}

QString videoDedupKey(const QUrl& url, const QString& platform)
{
    if (platform == QLatin1String("youtube")) {
        if (const auto id = youtubeVideoID(url))
            return QStringLiteral("youtube:") + *id;
    }
    // Keyed on the component that qualified the link, so two videos of one album (which
    // share a shorter numeric album component) stay apart.
    if (platform == QLatin1String("vimeo")) {
        if (const auto component = vimeoVideoComponent(url))
            return QStringLiteral("vimeo:") + *component;
    }
    QString host = url.host().toLower();
    host.remove(QLatin1String("www."));
    return platform + u':' + host + url.path().toLower();
}

QString trimTrailingURLPunctuation(const QString& text)
{
    static const QString punctuation = QStringLiteral(".,;:!?)]}>'\"");
    QString s = text;
    while (!s.isEmpty() && punctuation.contains(s.back())) {
        if (s.back() == u')' && s.count(u'(') >= s.count(u')'))
            break;
        s.chop(1);
    }
    return s;
}

std::optional<QString> cleanVideoTitle(const QString& text)
{
    static const QString openingQuotes = QStringLiteral("\"\u201C");
    static const QString closingQuotes = QStringLiteral("\"\u201D");
    static const QString trailing = QStringLiteral("\u2014\u2013-:,\u00B7|");
    QString s = GraphemeText::trimmedSpaces(text);
    while (GraphemeText::count(s) > 2 && openingQuotes.contains(s.front()) && endsWithAny(s, closingQuotes)) {
        s = GraphemeText::trimmedSpaces(s.mid(1, s.size() - 2));
    }
    while (!s.isEmpty() && endsWithAny(s, trailing)) {
        s.chop(1);
        s = GraphemeText::trimmedSpaces(s);
    }
    if (GraphemeText::count(s) < 3 || s.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
        || s.contains(QLatin1String("://")))
        return std::nullopt;
    return s;
}

std::optional<QString> titleBeforeLink(const QString& text, qsizetype linkStart)
{
    const qsizetype end = qBound<qsizetype>(0, linkStart, text.size());
    const qsizetype lastBreak = end > 0 ? text.lastIndexOf(u'\n', end - 1) : -1;
    const QString line = text.mid(lastBreak + 1, end - lastBreak - 1);
    if (line.isEmpty())
        return std::nullopt;
    std::optional<QString> candidate;
    qsizetype candidateEnd = -1;
    for (const QRegularExpression& pattern : titlePatterns()) {
        if (!pattern.isValid())
            continue;
        auto it = pattern.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (match.lastCapturedIndex() < 1)
                continue;
            if (!candidate || match.capturedEnd(0) > candidateEnd) {
                candidate = match.captured(1);
                candidateEnd = match.capturedEnd(0);
            }
        }
    }
    if (!candidate)
        return std::nullopt;
    return cleanVideoTitle(*candidate);
}

bool mentionsVideoSite(QStringView text)
{
    // One pass over the text in place, never a lower-cased copy of a reply that may be megabytes
    // long: only where a site's first letter stands is the rest compared. Five case-blind
    // searches of every message took most of a long conversation's bubble text work.
    static const QLatin1String sites[] = {QLatin1String("youtu"), QLatin1String("vimeo"), QLatin1String("twitch"),
                                          QLatin1String("kick.com"), QLatin1String("rumble")};
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t first = text[i].unicode();
        if (first == 0x212A) // the Kelvin sign folds to k
            first = u'k';
        else if (first >= u'A' && first <= u'Z')
            first = char16_t(first + (u'a' - u'A'));
        if (first != u'y' && first != u'v' && first != u't' && first != u'k' && first != u'r')
            continue;
        const QStringView rest = text.sliced(i);
        for (const QLatin1String& site : sites) {
            if (site.front() == QLatin1Char(char(first)) && rest.startsWith(site, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

QList<VideoPreviewLink> detectVideoLinks(const QString& text, int limit)
{
    QList<VideoPreviewLink> links;
    if (text.isEmpty() || limit <= 0)
        return links;
    if (!mentionsVideoSite(text))
        return links;

    QSet<QString> keys;
    auto accept = [&](const QUrl& url, const std::optional<QString>& title) {
        const auto platform = videoPlatform(url);
        if (!platform || !isPreviewableVideoURL(url, *platform))
            return;
        const QString key = videoDedupKey(url, *platform);
        if (keys.contains(key))
            return;
        keys.insert(key);
        links.append(VideoPreviewLink{url, *platform, title});
    };

    if (markdownLinkPattern().isValid()) {
        auto it = markdownLinkPattern().globalMatch(text);
        while (it.hasNext() && links.size() < limit) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
                continue;
            const auto url = parsedURL(trimTrailingURLPunctuation(match.captured(2)));
            if (!url)
                continue;
            const QString linkText = match.captured(1);
            std::optional<QString> title;
            if (!linkText.trimmed().isEmpty())
                title = linkText;
            accept(*url, title);
        }
    }

    if (links.size() >= limit)
        return links;
    for (const DetectedLink& detected : detectLinks(text)) {
        if (links.size() >= limit)
            break;
        if (detected.url.isEmpty())
            continue;
        const auto trimmed = parsedURL(trimTrailingURLPunctuation(detected.url.toString(QUrl::FullyEncoded)));
        const QUrl url = trimmed.value_or(detected.url);
        accept(url, nonBlank(titleBeforeLink(text, detected.start)));
    }
    return links;
}
