#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Finds the deliverable an agent reply carries as a fenced block: reasoning blocks are removed,
// then the last complete, non-empty fence tagged html/htm, markdown/md or text/txt wins.
namespace ResultsDeliverableFenceParser {

struct FencePayload
{
    QString contentType; // "html", "markdown" or "text"
    QString body;        // trimmed, never empty
    QString defaultTitle;

    bool operator==(const FencePayload&) const = default;
};

std::optional<FencePayload> extractFence(const QString& text);
// The first Markdown heading, else "Report"; the first text line, else "Document";
// "Generated page" for anything else.
QString makeDefaultTitle(const QString& contentType, const QString& body);
std::optional<QString> firstMarkdownHeading(const QString& body);
// The first non-blank line, trimmed, cut to 80 characters without an ellipsis.
std::optional<QString> firstTextLine(const QString& body);

// The text without think and channel-thought blocks, complete or left open at the end.
QString removingReasoningBlocks(const QString& text);
// Trimmed of spaces and tabs only (line breaks stay).
QString trimmedOfFenceWhitespace(QStringView text);

// Readers of the results tools' replies, which reach the chat mixed with other lines, cut short
// or loosely shaped.

// A flag as a Bool, a number (zero false) or a word ("true"/"1"/"yes"/"on" and opposites);
// anything else gives the fallback.
std::optional<bool> parseBool(const std::optional<QJsonValue>& value, std::optional<bool> fallback);
// An integral number, or a decimal text with an optional sign; other values give nothing.
std::optional<qint64> parseInt(const std::optional<QJsonValue>& value);
// The first value of `"key": ...` anywhere in a text that is not valid JSON.
std::optional<QString> looseStringValue(const QString& key, const QString& text);
std::optional<bool> looseBoolValue(const QString& key, const QString& text);
std::optional<qint64> looseIntValue(const QString& key, const QString& text);
// A reply object pieced together from loose values; nothing unless the text shows an "ok"
// opening within its first 120 characters or names "error".
std::optional<QJsonObject> looseToolResultObject(const QString& text);
// The reply object of a text: JSON from its first "{", else the slice up to its last "}",
// else the loose reader.
std::optional<QJsonObject> toolResultObject(const QString& text);
// The reply object, with "ok" or "error", of a tool result text; later lines win.
std::optional<QJsonObject> toolResultPayload(const QString& text);

} // namespace ResultsDeliverableFenceParser

// Which results tool wrote the first of the texts that carries a payload.
std::optional<QString> inferResultsToolName(const QStringList& texts);
// "commit_results_deliverable" and "patch_results_deliverable", lower-cased names.
bool isResultsWriteToolName(const QString& lowerCasedName);
// The write tools and "read_results_deliverable".
bool isResultsToolName(const QString& lowerCasedName);
