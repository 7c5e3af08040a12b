#include "results/ResultsLastSeenMarks.h"

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/MessagePayload.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::optional<QJsonObject> resultsMarksObject(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> resultsMarkInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

std::optional<ResultsLastSeenMark> ResultsLastSeenMark::fromJson(const QJsonObject& object)
{
    const std::optional<qint64> rev = resultsMarkInteger(object.value(QStringLiteral("rev")));
    const QJsonValue at = object.value(QStringLiteral("at"));
    if (!rev || !at.isDouble())
        return std::nullopt;
    return ResultsLastSeenMark{*rev, at.toDouble()};
}

QJsonObject ResultsLastSeenMark::toJson() const
{
    return QJsonObject{{QStringLiteral("rev"), rev}, {QStringLiteral("at"), at}};
}

ResultsLastSeenMarks normalizedLastSeenMarks(const QHash<QString, qint64>& revisions, const QHash<QString, double>& times,
                                             const std::optional<QString>& keep)
{
    ResultsLastSeenMarks result;
    for (auto it = revisions.constBegin(); it != revisions.constEnd(); ++it) {
        const QString key = it.key().trimmed();
        if (!isUUIDString(key) || it.value() < 1)
            continue;
        result.revisions.insert(key, std::max(it.value(), result.revisions.value(key, 0)));
    }
    for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
        if (result.revisions.contains(it.key()))
            result.times.insert(it.key(), it.value());
    }
    const qsizetype excess = result.revisions.size() - kResultsLastSeenMarkLimit;
    if (excess <= 0)
        return result;
    const QString kept = keep.value_or(QString()).trimmed();
    QList<QString> candidates;
    for (auto it = result.revisions.constBegin(); it != result.revisions.constEnd(); ++it) {
        if (!keep || it.key() != kept)
            candidates.append(it.key());
    }
    std::sort(candidates.begin(), candidates.end(), [&result](const QString& a, const QString& b) {
        const double timeA = result.times.value(a, 0);
        const double timeB = result.times.value(b, 0);
        if (timeA != timeB)
            return timeA < timeB;
        return a < b;
    });
    for (qsizetype i = 0; i < std::min(excess, candidates.size()); ++i) {
        result.revisions.remove(candidates.at(i));
        result.times.remove(candidates.at(i));
    }
    return result;
}

QHash<QString, qint64> normalizedLegacyThreadMarks(const QHash<QString, qint64>& marks)
{
    QHash<QString, qint64> result;
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        const QString key = it.key().trimmed();
        if (isValidResourceID(key) && it.value() > 0)
            result.insert(key, it.value());
    }
    if (result.size() <= kResultsLastSeenMarkLimit)
        return result;
    QList<std::pair<QString, qint64>> entries;
    for (auto it = result.constBegin(); it != result.constEnd(); ++it)
        entries.append({it.key(), it.value()});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QHash<QString, qint64> highest;
    for (qsizetype i = 0; i < kResultsLastSeenMarkLimit; ++i)
        highest.insert(entries.at(i).first, entries.at(i).second);
    return highest;
}

QHash<QString, QString> normalizedPendingInlineFenceHashes(const QHash<QString, QString>& hashes)
{
    QHash<QString, QString> result;
    for (auto it = hashes.constBegin(); it != hashes.constEnd(); ++it) {
        const QString key = it.key().trimmed();
        const QString value = it.value().trimmed();
        if (isValidResourceID(key) && !value.isEmpty())
            result.insert(key, value);
    }
    return result;
}

std::optional<QHash<QString, ResultsLastSeenMark>> decodeResultsLastSeenMarks(const QByteArray& data)
{
    const std::optional<QJsonObject> object = resultsMarksObject(data);
    if (!object)
        return std::nullopt;
    QHash<QString, ResultsLastSeenMark> marks;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const std::optional<ResultsLastSeenMark> mark = ResultsLastSeenMark::fromJson(it.value().toObject());
        if (!mark)
            return std::nullopt;
        marks.insert(it.key(), *mark);
    }
    return marks;
}

std::optional<QHash<QString, qint64>> decodeResultsIntegerMap(const QByteArray& data)
{
    const std::optional<QJsonObject> object = resultsMarksObject(data);
    if (!object)
        return std::nullopt;
    QHash<QString, qint64> map;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        const std::optional<qint64> value = resultsMarkInteger(it.value());
        if (!value)
            return std::nullopt;
        map.insert(it.key(), *value);
    }
    return map;
}

std::optional<QHash<QString, QString>> decodeResultsTextMap(const QByteArray& data)
{
    const std::optional<QJsonObject> object = resultsMarksObject(data);
    if (!object)
        return std::nullopt;
    QHash<QString, QString> map;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QByteArray encodeResultsLastSeenMarks(const ResultsLastSeenMarks& marks)
{
    QJsonObject object;
    for (auto it = marks.revisions.constBegin(); it != marks.revisions.constEnd(); ++it)
        object.insert(it.key(), ResultsLastSeenMark{it.value(), marks.times.value(it.key(), 0)}.toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encodeResultsTextMap(const QHash<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
