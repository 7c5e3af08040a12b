#include "chat/bubbles/ResultsDeliverableFenceParser.h"

#include "text/GraphemeText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ResultsDeliverableFenceParser {

namespace {

constexpr qsizetype kFenceTextLineLimit = 80;

bool isFenceWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Lines at line feeds; a carriage return before the feed belongs to the break.
QStringList fenceLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Whether a reasoning block opens somewhere: only those are ever removed before the scan.
bool hasReasoningOpener(QStringView text)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at + 1);
        if (rest.startsWith(u"think>", Qt::CaseInsensitive) || rest.startsWith(u"|channel>thought", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A fence needs three backticks in a row, either in the text or brought together by the
// removal of a reasoning block between them. Character searches keep this quick on long texts.
bool mayHoldFence(QStringView text)
{
    qsizetype backtick = text.indexOf(u'`');
    if (backtick < 0)
        return false;
    for (; backtick >= 0; backtick = text.indexOf(u'`', backtick + 1)) {
        if (text.sliced(backtick).startsWith(u"```"))
            return true;
    }
    return hasReasoningOpener(text);
}

std::optional<QString> fenceContentType(const QString& tag)
{
    if (tag == QLatin1String("html") || tag == QLatin1String("htm"))
        return QStringLiteral("html");
    if (tag == QLatin1String("markdown") || tag == QLatin1String("md"))
        return QStringLiteral("markdown");
    if (tag == QLatin1String("text") || tag == QLatin1String("txt"))
        return QStringLiteral("text");
    return std::nullopt;
}

} // namespace

QString trimmedOfFenceWhitespace(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isFenceWhitespace(text.at(start)))
        ++start;
    while (end > start && isFenceWhitespace(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start).toString();
}

QString removingReasoningBlocks(const QString& text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("(?is)<think>[\\s\\S]*?</think>")),
        QRegularExpression(QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*?<channel\\|>")),
        QRegularExpression(QStringLiteral("(?is)<think>[\\s\\S]*$")),
        QRegularExpression(QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*$")),
    };
    // Every pattern starts at an opener: without one the text stays as it is.
    if (!hasReasoningOpener(text))
        return text;
    QString cleaned = text;
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.isValid())
            cleaned.remove(pattern);
    }
    return cleaned;
}

std::optional<FencePayload> extractFence(const QString& text)
{
    // Most replies hold no fence; a long one is then not split into lines.
    if (!mayHoldFence(text))
        return std::nullopt;
    const QStringList lines = fenceLines(removingReasoningBlocks(text));
    std::optional<FencePayload> found;
    qsizetype index = 0;
    while (index < lines.size()) {
        const QString& candidate = lines.at(index);
        ++index;
        // Only a line whose first visible character is a backtick can open a fence.
        const auto first = std::find_if_not(candidate.cbegin(), candidate.cend(), isFenceWhitespace);
        if (first == candidate.cend() || *first != u'`')
            continue;
        const QString opening = trimmedOfFenceWhitespace(candidate);
        if (!opening.startsWith(QLatin1String("```")))
            continue;
        const std::optional<QString> contentType = fenceContentType(trimmedOfFenceWhitespace(QStringView(opening).sliced(3)).toLower());
        if (!contentType)
            continue;
        QStringList collected;
        bool closed = false;
        while (index < lines.size()) {
            const QString& line = lines.at(index);
            ++index;
            if (trimmedOfFenceWhitespace(line) == QLatin1String("```")) {
                closed = true;
                break;
            }
            collected.append(line);
        }
        // An unterminated fence ends the scan: it and everything after it are ignored.
        if (!closed)
            break;
        const QString body = collected.join(u'\n').trimmed();
        if (body.isEmpty())
            continue;
        found = FencePayload{*contentType, body, makeDefaultTitle(*contentType, body)};
    }
    return found;
}

QString makeDefaultTitle(const QString& contentType, const QString& body)
{
    if (contentType == QLatin1String("markdown"))
        return firstMarkdownHeading(body).value_or(QStringLiteral("Report"));
    if (contentType == QLatin1String("text"))
        return firstTextLine(body).value_or(QStringLiteral("Document"));
    return QStringLiteral("Generated page");
}

std::optional<QString> firstMarkdownHeading(const QString& body)
{
    for (const QString& rawLine : fenceLines(body)) {
        const QString line = trimmedOfFenceWhitespace(rawLine);
        if (!line.startsWith(u'#'))
            continue;
        qsizetype start = 0;
        while (start < line.size() && (line.at(start) == u'#' || line.at(start) == u' '))
            ++start;
        const QString heading = line.sliced(start).trimmed();
        if (!heading.isEmpty())
            return heading;
    }
    return std::nullopt;
}

std::optional<QString> firstTextLine(const QString& body)
{
    for (const QString& rawLine : fenceLines(body)) {
        const QString line = rawLine.trimmed();
        if (!line.isEmpty())
            return GraphemeText::left(line, kFenceTextLineLimit);
    }
    return std::nullopt;
}

} // namespace ResultsDeliverableFenceParser
