#include "support/FuzzHarnesses.h"

#include "app/BackendURL.h"
#include "app/SseParser.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatViewModel.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

struct SseFeedResult
{
    QStringList lines;
    QStringList events;
    qsizetype mostBuffered = 0;
};

// Feeds `input` in pieces of `piece` bytes (the whole input when 0) to a line parser and an
// event parser.
SseFeedResult feedSseInPieces(QByteArrayView input, qsizetype piece)
{
    SseFeedResult result;
    SseParser lineParser;
    SseParser eventParser;
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(input.size(), 1);
    for (qsizetype at = 0; at < input.size(); at += step) {
        const QByteArrayView slice = input.sliced(at, std::min(step, input.size() - at));
        result.lines += lineParser.feedLines(slice);
        result.events += eventParser.feedEvents(slice);
        result.mostBuffered = std::max({result.mostBuffered, lineParser.bufferedBytes(), eventParser.bufferedBytes()});
    }
    return result;
}

QString urlProblem(const QUrl& url, const QUrl& base, const QString& what)
{
    if (!isLocalBackendURL(url, base))
        return what + QStringLiteral(" left the backend's origin: ") + url.toString();
    return {};
}

} // namespace

namespace FuzzHarnesses {

QString sseParser(QByteArrayView input)
{
    const SseFeedResult whole = feedSseInPieces(input, 0);
    for (const QString& line : whole.lines) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            return QStringLiteral("a line holds a line break");
    }
    if (whole.mostBuffered > SseParser::kMaxLineBytes + SseParser::kMaxEventBytes)
        return QStringLiteral("held bytes passed the caps");
    // Cuts everywhere, and at sizes taken from the input itself.
    const qsizetype derived = input.isEmpty() ? 2 : 2 + static_cast<unsigned char>(input.front()) % 13;
    for (const qsizetype piece : {qsizetype(1), derived, qsizetype(4096)}) {
        const SseFeedResult cut = feedSseInPieces(input, piece);
        if (cut.lines != whole.lines)
            return QStringLiteral("lines differ when cut into %1-byte pieces").arg(piece);
        if (cut.events != whole.events)
            return QStringLiteral("events differ when cut into %1-byte pieces").arg(piece);
    }
    return {};
}

QString backendURLs(QByteArrayView input)
{
    const QList<QByteArray> parts = input.toByteArray().split('\n');
    const QString id = QString::fromUtf8(parts.value(0));
    const QString path = QString::fromUtf8(parts.value(1));
    const QString value = QString::fromUtf8(parts.value(2));
    const QUrl base(QStringLiteral("http://127.0.0.1:8765"));

    const bool safe = isSafePathID(id);
    if (pathIDOrInvalid(id) != (safe ? id : QString::fromLatin1(kInvalidPathID)))
        return QStringLiteral("pathIDOrInvalid disagrees with isSafePathID");
    if (safe && (id.contains(u'/') || id == QLatin1String("..") || id == QLatin1String(".")))
        return QStringLiteral("an unsafe id passed: ") + id;

    const std::optional<QUrl> forID = backendURLForID(QStringLiteral("conversations"), id, base);
    if (!forID)
        return QStringLiteral("no URL for an id");
    if (QString problem = urlProblem(*forID, base, QStringLiteral("an id URL")); !problem.isEmpty())
        return problem;
    const QStringList segments = forID->path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    const QString expected = safe ? id : QString::fromLatin1(kInvalidPathID);
    if (segments.size() != 2 || QUrl::fromPercentEncoding(segments.last().toUtf8()) != expected)
        return QStringLiteral("the id is not exactly one segment: ") + forID->toString();

    if (const std::optional<QUrl> url = backendURL(path, base)) {
        if (QString problem = urlProblem(*url, base, QStringLiteral("a path URL")); !problem.isEmpty())
            return problem;
    }
    if (const std::optional<QUrl> url = backendURL(path, QUrl(QStringLiteral("http://localhost:8765")))) {
        if (QString problem = urlProblem(loopbackNormalizedURL(*url), base, QStringLiteral("a localhost URL")); !problem.isEmpty())
            return problem;
    }

    const QUrl withQuery = withQueryItems(base, {{QStringLiteral("q"), value}});
    const QString readBack = QUrlQuery(withQuery).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    if (!value.isEmpty() && readBack != value)
        return QStringLiteral("a query value did not read back: ") + value;
    return {};
}

QString streamPayloads(QByteArrayView input)
{
    ChatViewModel model;
    model.setChunkFlushInterval(std::chrono::hours(1)); // no timer step runs between events
    for (const QByteArray& line : input.toByteArray().split('\n')) {
        const QString payload = QString::fromUtf8(line);
        const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
        if (document.isObject())
            (void)chatStreamEventKind(document.object().value(QStringLiteral("type")).toString());
        model.handleStreamEvent(payload);
    }
    return {};
}

} // namespace FuzzHarnesses
