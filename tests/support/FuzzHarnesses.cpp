#include "support/FuzzHarnesses.h"

#include "app/BackendURL.h"
#include "app/SseParser.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/approvals/InChatOffer.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/OfferBlockText.h"
#include "chat/engine/WebUnlockOffer.h"
#include "design/KavoTheme.h"
#include "design/ThemePackLoader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

// Feeds `input` in pieces of `piece` bytes (the whole input when 0) to a line parser (decoding
// unfinished lines past `decodeAhead` bytes) and an event parser.
SseFeedResult feedSseInPieces(QByteArrayView input, qsizetype piece, qsizetype decodeAhead = SseParser::kDecodeAheadBytes)
{
    SseFeedResult result;
    SseParser lineParser(decodeAhead);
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

// Every name a tool bubble may carry an offer under, and the input's own.
QStringList offerToolNames(const QString& own)
{
    QSet<QString> names{own};
    names += CapabilityEnableOffer::appAutomationToolNames();
    names += CapabilityEnableOffer::webActToolNames();
    names += CapabilityEnableOffer::transcriptionToolNames();
    names += CapabilityEnableOffer::cliToolNames();
    names += CapabilityEnableOffer::availabilityKeys();
    names += WebUnlockOffer::toolNames();
    names += GrantFolderOffer::toolNames();
    names += GrantOfferPayload::toolNames();
    QStringList sorted = names.values();
    sorted.sort();
    return sorted;
}

QString offerProblem(const InChatOffer& offer, const QString& tool)
{
    const QString trimmedTool = tool.trimmed();
    if (const auto* web = std::get_if<WebUnlockOffer>(&offer.payload)) {
        if (!WebUnlockOffer::toolNames().contains(trimmedTool))
            return QStringLiteral("a web unlock offer from ") + tool;
        if (WebUnlockOffer::normalized(web->host, web->url.toString(QUrl::FullyEncoded), web->kind) != *web)
            return QStringLiteral("a web unlock offer that does not normalize to itself: ") + web->url.toString();
        if (WebUnlockOffer::parse(trimmedTool, WebUnlockOffer::markerBlock(*web)) != *web)
            return QStringLiteral("a web unlock block does not read back: ") + web->url.toString();
    } else if (const auto* folder = std::get_if<GrantFolderOffer>(&offer.payload)) {
        if (!GrantFolderOffer::toolNames().contains(trimmedTool))
            return QStringLiteral("a folder offer from ") + tool;
        if (folder->path.isEmpty() || GrantFolderOffer::isTooBroad(folder->path))
            return QStringLiteral("a folder offer for a refused path: ") + folder->path;
    } else if (const auto* grant = std::get_if<GrantOfferPayload>(&offer.payload)) {
        if (!GrantOfferPayload::toolNames().contains(trimmedTool))
            return QStringLiteral("a grant offer from ") + tool;
        if (!GrantOfferPayload::allowedAbilities().contains(grant->abilityID)
            || !GrantOfferPayload::allowedLevels().contains(grant->suggestedLevel) || grant->offerID.isEmpty())
            return QStringLiteral("a grant offer with a value not allowed: ") + grant->abilityID;
        if (grant->privileged != GrantOfferPayload::privilegedAbilities().contains(grant->abilityID))
            return QStringLiteral("a grant offer marked wrongly as privileged");
    } else if (const auto* capability = std::get_if<CapabilityEnableOffer>(&offer.payload)) {
        if (capability->pref == CapabilityEnableOffer::shellExecuteKey())
            return QStringLiteral("a capability offer that turns the shell on by itself");
        for (const QString& key : CapabilityEnableOffer::keysToEnable(*capability)) {
            if (!CapabilityEnableOffer::allowedPrefKeys().contains(key))
                return QStringLiteral("a capability offer enables ") + key;
        }
    }
    return {};
}

// A text after stripping: never longer, always trimmed, unchanged without the marker.
QString strippedProblem(const QString& text, const QString& stripped, const QString& marker, bool unchangedWithout)
{
    if (stripped.size() > text.size())
        return QStringLiteral("stripping %1 added text").arg(marker);
    if (stripped != stripped.trimmed() && (text.contains(marker) || !unchangedWithout))
        return QStringLiteral("stripping %1 left white space at an end").arg(marker);
    if (unchangedWithout && !text.contains(marker) && stripped != text)
        return QStringLiteral("stripping %1 changed a text without it").arg(marker);
    return {};
}

QString tokensProblem(const KavoThemeTokens& tokens, const char* side)
{
    for (const std::optional<QColor>* color :
         {&tokens.statusOK, &tokens.statusInfo, &tokens.statusWarn, &tokens.statusBlock, &tokens.surfaceCanvas,
          &tokens.surfacePanel, &tokens.surfaceRaised, &tokens.surfaceSeparator, &tokens.inkPrimary, &tokens.inkSecondary,
          &tokens.accentBase, &tokens.accentOnAccent, &tokens.elevationFloatingInnerHighlight}) {
        if (*color && !(*color)->isValid())
            return QStringLiteral("an invalid %1 colour was accepted").arg(QLatin1String(side));
    }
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
        // Unfinished lines decoded as their bytes come read the same as lines decoded whole.
        for (const qsizetype ahead : {qsizetype(1), derived}) {
            if (feedSseInPieces(input, piece, ahead).lines != whole.lines)
                return QStringLiteral("lines differ when decoded ahead past %1 bytes in %2-byte pieces").arg(ahead).arg(piece);
        }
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
    model.turn()->setChunkFlushInterval(std::chrono::hours(1)); // no timer step runs between events
    for (const QByteArray& line : input.toByteArray().split('\n')) {
        const QString payload = QString::fromUtf8(line);
        const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
        if (document.isObject())
            (void)chatStreamEventKind(document.object().value(QStringLiteral("type")).toString());
        model.handleStreamEvent(payload);
    }
    return {};
}

QString offerBlocks(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    const qsizetype newline = bytes.indexOf('\n');
    const QString ownTool = newline < 0 ? QString() : QString::fromUtf8(bytes.left(newline));
    const QString text = QString::fromUtf8(newline < 0 ? bytes : bytes.mid(newline + 1));

    for (const QString& tool : offerToolNames(ownTool)) {
        if (InChatOffer::forToolBubble(tool, text, false))
            return QStringLiteral("an offer from a failed call of ") + tool;
        for (const std::optional<bool> success : {std::optional<bool>(true), std::optional<bool>()}) {
            if (const std::optional<InChatOffer> offer = InChatOffer::forToolBubble(tool, text, success)) {
                if (QString problem = offerProblem(*offer, tool); !problem.isEmpty())
                    return problem;
            }
        }
    }
    if (InChatOffer::forToolBubble(std::nullopt, text, true))
        return QStringLiteral("an offer from a bubble without a tool");

    const QList<std::pair<QString, QString>> stripped{
        {GrantOfferPayload::startMarker(), GrantOfferPayload::stripMarker(text)},
        {GrantFolderOffer::startMarker(), GrantFolderOffer::stripMarker(text)},
        {CapabilityEnableOffer::startMarker(), CapabilityEnableOffer::stripMarker(text)},
    };
    for (const auto& [marker, result] : stripped) {
        if (QString problem = strippedProblem(text, result, marker, true); !problem.isEmpty())
            return problem;
    }
    const QString withoutWeb = WebUnlockOffer::stripMarker(text);
    if (QString problem = strippedProblem(text, withoutWeb, WebUnlockOffer::startMarker(), false); !problem.isEmpty())
        return problem;
    for (const QString& marker : {GrantOfferPayload::startMarker(), WebUnlockOffer::startMarker()}) {
        const QString every = OfferBlockText::strippingEveryBlock(text, marker);
        if (QString problem = strippedProblem(text, every, marker, false); !problem.isEmpty())
            return problem;
    }
    return {};
}

QString themePacks(QByteArrayView input)
{
    const QByteArray data = input.toByteArray();
    const QString id = QStringLiteral("fuzz-pack");
    const auto parsed = ThemePackLoader::parsePackJSON(data, id);
    if (const auto* pack = std::get_if<ThemePackFile>(&parsed)) {
        if (pack->id != id)
            return QStringLiteral("a pack took an id other than its folder's: ") + pack->id;
        if (pack->version != 1 && pack->version != 2)
            return QStringLiteral("a pack of version %1 loaded").arg(pack->version);
        if (pack->name.isEmpty() || pack->name != pack->name.trimmed())
            return QStringLiteral("a pack without a trimmed name");
        if (QString problem = tokensProblem(pack->light, "light"); !problem.isEmpty())
            return problem;
        if (QString problem = tokensProblem(pack->dark, "dark"); !problem.isEmpty())
            return problem;
    }
    // Each line read as a colour: a colour that parses is valid and "#RRGGBB" or "#RRGGBBAA".
    for (const QByteArray& line : data.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const auto color = ThemePackLoader::parseHexColor(text, QStringLiteral("fuzz"));
        if (const auto* parsedColor = std::get_if<QColor>(&color)) {
            const qsizetype digits = text.trimmed().size() - 1;
            if (!parsedColor->isValid() || (digits != 6 && digits != 8))
                return QStringLiteral("a colour was read from ") + text;
        }
    }
    // The same file as a user pack, resolved for both appearances: a pack that fails falls back
    // to the default theme with its error, never half applied.
    QTemporaryDir home;
    if (!home.isValid())
        return {};
    const QString folder = home.filePath(QStringLiteral("ThemePacks/") + id);
    if (!QDir().mkpath(folder))
        return {};
    QFile file(folder + QStringLiteral("/kavo-theme.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    file.close();
    ThemePackLoader loader(QStringLiteral(":/"), home.filePath(QStringLiteral("ThemePacks")));
    const ThemePackLoadResult loaded = loader.loadPack(id);
    const bool loads = std::holds_alternative<ThemePackFile>(loaded);
    if (loads != std::holds_alternative<ThemePackFile>(parsed) && data.size() <= ThemePackLoader::maxPackFileSize)
        return QStringLiteral("a pack loads differently from its file than from its text");
    for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
        const ThemeResolution resolution = loader.resolveTheme(id, id, appearance);
        if (loads && !resolution.errors.isEmpty())
            return QStringLiteral("a loaded pack failed to resolve: ") + resolution.errors.first().errorDescription();
        if (!loads && resolution.errors.isEmpty())
            return QStringLiteral("a pack that failed to load resolved without its error");
        if (resolution.errors.size() > 1)
            return QStringLiteral("a resolution reported more than one error");
    }
    return {};
}

} // namespace FuzzHarnesses
