#include "memory/MemoryAtlasSearch.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QRegularExpression& memorySearchHitPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)\\s*(?:\\*\\*?)?\\[?((?:MEMORY\\.md|memory/[^\\n:\\]]+?\\.md))\\]?(?:\\*\\*?)?\\s*\\n"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return pattern;
}

QString memoryInsightLineTrimmed(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    const auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

} // namespace

std::optional<MemorySearchResponse> MemorySearchResponse::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    MemorySearchResponse response;
    const QJsonValue query = object->value(QStringLiteral("query"));
    const QJsonValue text = object->value(QStringLiteral("text"));
    if (query.isString())
        response.query = query.toString();
    if (text.isString())
        response.text = text.toString();
    return response;
}

size_t qHash(const MemorySearchHit& hit, size_t seed)
{
    return HashCombiner(seed).add(hit.id).add(hit.pathRel).add(hit.preview).value();
}

size_t qHash(const MemoryInsightConflict& conflict, size_t seed)
{
    return HashCombiner(seed).add(conflict.id).add(conflict.text).value();
}

QList<MemorySearchHit> parseMemorySearchHits(const QString& text, int limit)
{
    struct Match
    {
        qsizetype start;
        qsizetype end;
        QString path;
        bool hasPath;
    };
    QList<Match> matches;
    QRegularExpressionMatchIterator it = memorySearchHitPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        matches.append({match.capturedStart(0), match.capturedEnd(0), match.captured(1), match.capturedStart(1) >= 0});
        // One match past the limit bounds the last excerpt.
        if (matches.size() > limit)
            break;
    }
    QList<MemorySearchHit> hits;
    for (qsizetype index = 0; index < matches.size() && index < limit; ++index) {
        const Match& match = matches.at(index);
        if (!match.hasPath)
            continue;
        const qsizetype excerptEnd = index + 1 < matches.size() ? matches.at(index + 1).start : text.size();
        const qsizetype span = excerptEnd - match.end;
        MemorySearchHit hit;
        hit.pathRel = match.path.trimmed();
        if (span > 0)
            hit.preview = text.mid(match.end, std::min<qsizetype>(span, 280)).trimmed();
        hit.id = hit.pathRel + QLatin1Char('#') + QString::number(match.start);
        hits.append(hit);
    }
    return hits;
}

std::optional<QString> memoryMarkdownSection(const QString& heading, const QString& markdown)
{
    const QStringList blocks = markdown.split(QStringLiteral("---"));
    for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
        const qsizetype at = block->indexOf(heading);
        if (at < 0)
            continue;
        const QString rest = block->mid(at + heading.size());
        const qsizetype next = rest.indexOf(QStringLiteral("\n## "));
        return (next < 0 ? rest : rest.left(next)).trimmed();
    }
    return std::nullopt;
}

QList<MemoryInsightConflict> parseMemoryInsightConflicts(const QString& text, int limit)
{
    QList<MemoryInsightConflict> conflicts;
    const std::optional<QString> section =
        memoryMarkdownSection(QStringLiteral("## Superseded / Contradicted Info"), text);
    if (!section)
        return conflicts;
    for (const QString& rawLine : section->split(QLatin1Char('\n'))) {
        if (conflicts.size() >= limit)
            break;
        const QString line = memoryInsightLineTrimmed(rawLine);
        if (!line.startsWith(QLatin1Char('-')))
            continue;
        const QString rest = line.mid(1).trimmed();
        if (GraphemeText::countUpTo(rest, 4) < 4)
            continue;
        conflicts.append({GraphemeText::left(rest, 120), rest});
    }
    return conflicts;
}

QSet<QString> dismissedMemoryInsightIDs()
{
    const QVariant stored = UserDefaults::standard().value(QString::fromLatin1(memoryInsightsDismissedKey));
    QSet<QString> ids;
    if (stored.typeId() == QMetaType::QByteArray) {
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
        if (document.isArray()) {
            bool allStrings = true;
            for (const QJsonValue& value : document.array()) {
                allStrings = allStrings && value.isString();
                ids.insert(value.toString());
            }
            if (allStrings)
                return ids;
            ids.clear();
        }
    }
    if (stored.typeId() != QMetaType::QString)
        return ids;
    for (const QString& piece : stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            ids.insert(trimmed);
    }
    return ids;
}

void writeDismissedMemoryInsightIDs(const QSet<QString>& ids)
{
    const QString key = QString::fromLatin1(memoryInsightsDismissedKey);
    if (ids.isEmpty()) {
        UserDefaults::standard().remove(key);
        return;
    }
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    UserDefaults::standard().setValue(key, QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
}

QSet<QString> normalizedMemoryHighlightPaths(const QStringList& paths)
{
    QSet<QString> normalized;
    for (const QString& path : paths) {
        QString cleaned = path.trimmed();
        cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
        qsizetype start = 0;
        qsizetype end = cleaned.size();
        while (start < end && cleaned.at(start) == QLatin1Char('/'))
            ++start;
        while (end > start && cleaned.at(end - 1) == QLatin1Char('/'))
            --end;
        cleaned = cleaned.mid(start, end - start);
        if (!cleaned.isEmpty())
            normalized.insert(cleaned);
    }
    return normalized;
}
