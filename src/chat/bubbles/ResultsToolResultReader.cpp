#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ResultsDeliverableFenceParser.h"
#include "chat/engine/MessagePayload.h"

#include "chat/engine/ChatMessage.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ResultsDeliverableFenceParser {

namespace {

constexpr qsizetype kLooseReplyHeadLength = 120;

std::optional<QString> firstLooseCapture(const QString& pattern, const QString& text,
                                         QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    const QRegularExpression expression(pattern, options);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QJsonObject> jsonObjectOfToolText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool hasToolPayloadKeys(const QJsonObject& object)
{
    return object.contains(QStringLiteral("ok")) || object.contains(QStringLiteral("error"));
}

std::optional<qint64> decimalToolInteger(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    QString digits = text;
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<bool> parseBool(const std::optional<QJsonValue>& value, std::optional<bool> fallback)
{
    if (!value)
        return fallback;
    if (value->isBool())
        return value->toBool();
    if (value->isDouble())
        return value->toDouble() != 0.0;
    if (value->isString()) {
        const QString word = value->toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes")
            || word == QLatin1String("on"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no")
            || word == QLatin1String("off"))
            return false;
    }
    return fallback;
}

std::optional<qint64> parseInt(const std::optional<QJsonValue>& value)
{
    if (!value)
        return std::nullopt;
    if (value->isDouble()) {
        const double number = std::trunc(value->toDouble());
        if (!std::isfinite(number) || number < -9.2233720368547758e18 || number >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value->isString())
        return decimalToolInteger(value->toString().trimmed());
    return std::nullopt;
}

std::optional<QString> looseStringValue(const QString& key, const QString& text)
{
    const std::optional<QString> captured = firstLooseCapture(
        u'"' + QRegularExpression::escape(key) + QStringLiteral("\"\\s*:\\s*\"((?:\\\\.|[^\"\\\\])*)\""), text);
    if (!captured)
        return std::nullopt;
    QString value = *captured;
    value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    value = value.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<bool> looseBoolValue(const QString& key, const QString& text)
{
    const std::optional<QString> captured = firstLooseCapture(
        u'"' + QRegularExpression::escape(key) + QStringLiteral("\"\\s*:\\s*(true|false)"), text,
        QRegularExpression::CaseInsensitiveOption);
    if (!captured)
        return std::nullopt;
    return captured->toLower() == QLatin1String("true");
}

std::optional<qint64> looseIntValue(const QString& key, const QString& text)
{
    const std::optional<QString> captured =
        firstLooseCapture(u'"' + QRegularExpression::escape(key) + QStringLiteral("\"\\s*:\\s*(\\d+)"), text);
    if (!captured)
        return std::nullopt;
    bool ok = false;
    const qint64 value = captured->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QJsonObject> looseToolResultObject(const QString& text)
{
    static const QRegularExpression okFalsePattern(QStringLiteral("\\{\\s*\"ok\"\\s*:\\s*false"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression okTruePattern(QStringLiteral("\\{\\s*\"ok\"\\s*:\\s*true"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression projectPattern(
        QStringLiteral("\\\"project\\\"\\s*:\\s*\\{[^{}]*?\\\"id\\\"\\s*:\\s*\\\"([^\\\"]+)\\\""));
    const QString head = text.left(kLooseReplyHeadLength);
    const bool okFalse = okFalsePattern.match(head).hasMatch();
    const bool okTrue = okTruePattern.match(head).hasMatch();
    const bool namesError = text.contains(QLatin1String("\"error\""));
    if (!okFalse && !okTrue && !namesError)
        return std::nullopt;
    QJsonObject object{{QStringLiteral("ok"), okTrue && !okFalse}};
    for (const QString& key : {QStringLiteral("hint"), QStringLiteral("error")}) {
        if (const std::optional<QString> value = looseStringValue(key, text))
            object.insert(key, *value);
    }
    for (const QString& key : {QStringLiteral("deduped"), QStringLiteral("changed")}) {
        if (const std::optional<bool> value = looseBoolValue(key, text))
            object.insert(key, *value);
    }
    const QRegularExpressionMatch project = projectPattern.match(text);
    if (project.hasMatch()) {
        const QString id = project.captured(1).trimmed();
        if (isUUIDString(id)) {
            QJsonObject record{{QStringLiteral("id"), id}};
            if (const std::optional<QString> title = looseStringValue(QStringLiteral("title"), text))
                record.insert(QStringLiteral("title"), *title);
            object.insert(QStringLiteral("project"), record);
        }
    }
    if (const std::optional<QString> summary = looseStringValue(QStringLiteral("summary"), text))
        object.insert(QStringLiteral("summary"), *summary);
    if (const std::optional<qint64> number = looseIntValue(QStringLiteral("number"), text))
        object.insert(QStringLiteral("revision"), QJsonObject{{QStringLiteral("number"), *number}});
    return object;
}

std::optional<QJsonObject> toolResultObject(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype firstBrace = trimmed.indexOf(u'{');
    if (firstBrace < 0)
        return std::nullopt;
    trimmed = trimmed.sliced(firstBrace);
    if (std::optional<QJsonObject> object = jsonObjectOfToolText(trimmed))
        return object;
    const qsizetype lastBrace = trimmed.lastIndexOf(u'}');
    if (lastBrace > 0) {
        const QString slice = trimmed.left(lastBrace + 1);
        if (std::optional<QJsonObject> object = jsonObjectOfToolText(slice))
            return object;
        if (std::optional<QJsonObject> object = looseToolResultObject(slice))
            return object;
    }
    return looseToolResultObject(trimmed);
}

std::optional<QJsonObject> toolResultPayload(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList lines = trimmed.split(u'\n');
    if (lines.size() > 1 || !trimmed.startsWith(u'{')) {
        for (int pass = 0; pass < 2; ++pass) {
            for (qsizetype i = lines.size() - 1; i >= 0; --i) {
                const QString& line = lines.at(i);
                if (pass == 0 && !line.contains(QLatin1String("\"ok\"")) && !line.contains(QLatin1String("\"error\"")))
                    continue;
                const std::optional<QJsonObject> object = toolResultObject(line);
                if (object && hasToolPayloadKeys(*object))
                    return object;
            }
        }
    }
    const std::optional<QJsonObject> whole = toolResultObject(trimmed);
    if (whole && hasToolPayloadKeys(*whole))
        return whole;
    return std::nullopt;
}

} // namespace ResultsDeliverableFenceParser

bool isResultsWriteToolName(const QString& lowerCasedName)
{
    return lowerCasedName == QLatin1String("commit_results_deliverable")
        || lowerCasedName == QLatin1String("patch_results_deliverable");
}

bool isResultsToolName(const QString& lowerCasedName)
{
    return isResultsWriteToolName(lowerCasedName) || lowerCasedName == QLatin1String("read_results_deliverable");
}

std::optional<QString> inferResultsToolName(const QStringList& texts)
{
    for (const QString& text : texts) {
        const std::optional<QJsonObject> payload = ResultsDeliverableFenceParser::toolResultPayload(text);
        if (!payload)
            continue;
        if (payload->contains(QStringLiteral("body")) || payload->contains(QStringLiteral("has_more")))
            return QStringLiteral("read_results_deliverable");
        if (payload->contains(QStringLiteral("changed")))
            return QStringLiteral("patch_results_deliverable");
        if (payload->contains(QStringLiteral("deduped")) || payload->contains(QStringLiteral("project"))
            || payload->contains(QStringLiteral("revision")) || payload->contains(QStringLiteral("summary")))
            return QStringLiteral("commit_results_deliverable");
    }
    return std::nullopt;
}

namespace {

std::optional<QJsonValue> toolPayloadMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return std::nullopt;
    return value;
}

bool toolPayloadSaysOK(const QJsonObject& payload)
{
    return ResultsDeliverableFenceParser::parseBool(toolPayloadMember(payload, QStringLiteral("ok")), std::nullopt)
        == std::optional<bool>(true);
}

} // namespace

std::optional<ResultsCommitToolSummary> ResultsCommitToolSummary::summaryText(const QString& resultText,
                                                                              const QString& toolName, bool requireChange)
{
    using ResultsDeliverableFenceParser::parseBool;
    const std::optional<QJsonObject> payload = ResultsDeliverableFenceParser::toolResultPayload(resultText);
    if (!payload || !toolPayloadSaysOK(*payload))
        return std::nullopt;
    const QString lowerName = toolName.toLower();
    if (requireChange) {
        if (parseBool(toolPayloadMember(*payload, QStringLiteral("deduped")), false) == std::optional<bool>(true))
            return std::nullopt;
        if (lowerName == QLatin1String("patch_results_deliverable")
            && parseBool(toolPayloadMember(*payload, QStringLiteral("changed")), std::nullopt) == std::optional<bool>(false))
            return std::nullopt;
        const bool hasDeduped = payload->contains(QStringLiteral("deduped"));
        if (lowerName == QLatin1String("commit_results_deliverable") ? !hasDeduped
                                                                     : !(hasDeduped || payload->contains(QStringLiteral("changed"))))
            return std::nullopt;
    }
    ResultsCommitToolSummary summary;
    summary.toolName = toolName;
    const QJsonValue summaryValue = payload->value(QStringLiteral("summary"));
    summary.summary = summaryValue.isString() ? summaryValue.toString().trimmed() : QString();
    const QJsonObject project = payload->value(QStringLiteral("project")).toObject();
    const QJsonObject revision = payload->value(QStringLiteral("revision")).toObject();
    const QJsonValue title = project.value(QStringLiteral("title"));
    summary.title = title.isString() ? title.toString().trimmed() : QStringLiteral("Results");
    const QJsonValue id = project.value(QStringLiteral("id"));
    if (id.isString() && isUUIDString(id.toString().trimmed()))
        summary.projectID = id.toString().trimmed();
    if (const std::optional<qint64> number =
            ResultsDeliverableFenceParser::parseInt(toolPayloadMember(revision, QStringLiteral("number"))))
        summary.revisionNumber = int(*number);
    if (summary.summary.isEmpty()) {
        const QString tail = QStringLiteral(" in Results — open Results → **Export…** for the file.");
        if (summary.revisionNumber)
            summary.summary = QStringLiteral("Updated **") + summary.title + QStringLiteral("** (rev ")
                + QString::number(*summary.revisionNumber) + u')' + tail;
        else
            summary.summary = QStringLiteral("Updated **") + summary.title + QStringLiteral("**") + tail;
    }
    return summary;
}

std::optional<QString> ResultsCommitToolSummary::failureText(const QString& resultText)
{
    const std::optional<QJsonObject> payload = ResultsDeliverableFenceParser::toolResultPayload(resultText);
    if (!payload || toolPayloadSaysOK(*payload))
        return std::nullopt;
    for (const QString& key : {QStringLiteral("hint"), QStringLiteral("error")}) {
        const QJsonValue value = payload->value(key);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return QStringLiteral("Results tool failed");
}

bool ResultsCommitToolSummary::savedNothingNew(const QString& resultText, const QString& toolName)
{
    using ResultsDeliverableFenceParser::parseBool;
    // Only a reply that names either flag can say so; every other output is passed over unread.
    if (!resultText.contains(QLatin1String("\"deduped\"")) && !resultText.contains(QLatin1String("\"changed\"")))
        return false;
    QString resolved = toolName;
    if (!isResultsToolName(toolName.toLower())) {
        if (const std::optional<QString> inferred = inferResultsToolName({resultText}))
            resolved = *inferred;
    }
    const QString lowerName = resolved.toLower();
    if (!isResultsWriteToolName(lowerName))
        return false;
    const std::optional<QJsonObject> payload = ResultsDeliverableFenceParser::toolResultPayload(resultText);
    if (!payload || !toolPayloadSaysOK(*payload))
        return false;
    if (parseBool(toolPayloadMember(*payload, QStringLiteral("deduped")), false) == std::optional<bool>(true))
        return true;
    return lowerName == QLatin1String("patch_results_deliverable")
           && parseBool(toolPayloadMember(*payload, QStringLiteral("changed")), std::nullopt) == std::optional<bool>(false);
}

QString ResultsCommitToolSummary::savedNothingTitle()
{
    return QStringLiteral("Already in Results");
}

bool ResultsCommitToolSummary::parse(bool reportedSuccess, const QString& toolName, const QString& resultText,
                                     const std::optional<QString>& secondText)
{
    QStringList candidates;
    for (const QString& text : {resultText.trimmed(), secondText.value_or(QString()).trimmed()}) {
        if (!text.isEmpty())
            candidates.append(text);
    }
    bool showsFailure = false;
    for (const QString& candidate : candidates) {
        const std::optional<QJsonObject> payload = ResultsDeliverableFenceParser::toolResultPayload(candidate);
        if (payload && !toolPayloadSaysOK(*payload))
            showsFailure = true;
    }
    const QString trimmedName = toolName.trimmed();
    if ((trimmedName.isEmpty() || trimmedName.toLower() == QLatin1String("tool")) && showsFailure)
        return false;
    QString resolved = toolName;
    if (!isResultsToolName(toolName.toLower())) {
        if (const std::optional<QString> inferred = inferResultsToolName(candidates))
            resolved = *inferred;
    }
    const QString lowerResolved = resolved.toLower();
    if (!isResultsToolName(lowerResolved))
        return reportedSuccess;
    if (showsFailure)
        return false;
    if (reportedSuccess)
        return true;
    for (const QString& candidate : candidates) {
        if (summaryText(candidate, resolved, isResultsWriteToolName(lowerResolved)))
            return true;
    }
    return false;
}

std::optional<ResultsCommitToolSummary> ResultsCommitToolSummary::latestInTurn(const QList<ChatMessage>& messages,
                                                                               qsizetype endPosition, bool requireChange)
{
    const qsizetype end = std::clamp<qsizetype>(endPosition, 0, messages.size());
    qsizetype start = 0;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const ChatMessage& message = messages.at(i);
        if (message.bubbleType == BubbleType::user && !message.isBtw) {
            start = i + 1;
            break;
        }
    }
    std::optional<ResultsCommitToolSummary> latest;
    for (qsizetype i = start; i < end; ++i) {
        const ChatMessage& message = messages.at(i);
        if (message.bubbleType != BubbleType::tool || message.toolSuccess != std::optional<bool>(true))
            continue;
        QString name = message.toolName.value_or(QString());
        if (!isResultsToolName(name.toLower())) {
            if (const std::optional<QString> inferred = inferResultsToolName({message.text}))
                name = *inferred;
        }
        if (!isResultsWriteToolName(name.toLower()))
            continue;
        if (std::optional<ResultsCommitToolSummary> summary = summaryText(message.text, name, requireChange))
            latest = std::move(summary);
    }
    return latest;
}

namespace {

// Only a finished agent reply that does not carry its own deliverable gets a Results line.
bool resultsReplyMaySummarise(const ChatMessage& message)
{
    if (message.bubbleType != BubbleType::agent || message.isStreaming)
        return false;
    return !ResultsDeliverableFenceParser::extractFence(message.text);
}

} // namespace

std::optional<ResultsCommitToolSummary> ResultsCommitToolSummary::forAgentReply(const ChatMessage& message,
                                                                                const QList<ChatMessage>& messages)
{
    if (!resultsReplyMaySummarise(message))
        return std::nullopt;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id() == message.id())
            return latestInTurn(messages, i, true);
    }
    return std::nullopt;
}

std::optional<ResultsCommitToolSummary> ResultsCommitToolSummary::forAgentReplyAt(const QList<ChatMessage>& messages,
                                                                                  qsizetype position)
{
    if (position < 0 || position >= messages.size() || !resultsReplyMaySummarise(messages.at(position)))
        return std::nullopt;
    return latestInTurn(messages, position, true);
}
