#include "activity/ActivityItem.h"

#include "text/ActivityRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

QString activityTrimmedString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

// Integral JSON numbers inside the signed 64-bit range; anything else counts as missing.
std::optional<qint64> activityIntegerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    if (number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return value.toInteger(static_cast<qint64>(number));
}

// A finite millisecond time inside the 64-bit range; anything else counts as missing.
std::optional<double> activityTimeValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return number;
}

QString printedMetaValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

bool isAgentSource(const QString& source)
{
    return source.compare(QLatin1String("agent"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString activityJobKey(const QString& source, const QString& jobID, const QString& runID)
{
    if (isAgentSource(source) && !runID.isEmpty())
        return runID;
    return jobID;
}

QString activeItemKey(const QString& source, const QString& jobID, const QString& threadID, const QString& runID)
{
    const QString jobKey = activityJobKey(source, jobID, runID);
    if (!jobKey.isEmpty())
        return source + u':' + jobKey;
    if (!threadID.isEmpty())
        return source + QStringLiteral(":thread:") + threadID;
    return source + QStringLiteral(":global");
}

QString activeItemKey(const ActivityItem& item)
{
    return activeItemKey(item.source, item.jobID, item.threadID, item.runID);
}

std::optional<ActivityItem> parseActivityItem(const QJsonObject& object)
{
    return parseActivityItem(object, QDateTime::currentMSecsSinceEpoch());
}

std::optional<ActivityItem> parseActivityItem(const QJsonObject& object, qint64 nowMs)
{
    ActivityItem item;
    const QJsonValue source = object.value(QStringLiteral("source"));
    item.source = source.isString() ? source.toString().trimmed() : QStringLiteral("unknown");
    if (item.source.isEmpty())
        return std::nullopt;
    const QJsonValue state = object.value(QStringLiteral("state"));
    item.state = state.isString() ? state.toString().trimmed() : QStringLiteral("info");
    item.summary = activityTrimmedString(object, QStringLiteral("summary"));
    if (item.summary.isEmpty())
        item.summary = QStringLiteral("(no summary)");
    item.threadID = activityTrimmedString(object, QStringLiteral("thread_id"));
    item.jobID = activityTrimmedString(object, QStringLiteral("job_id"));
    item.runID = activityTrimmedString(object, QStringLiteral("run_id"));
    item.parentRunID = activityTrimmedString(object, QStringLiteral("parent_run_id"));

    const QJsonValue tags = object.value(QStringLiteral("tags"));
    if (tags.isArray()) {
        for (const QJsonValue& tag : tags.toArray()) {
            if (!tag.isString())
                continue;
            const QString trimmed = tag.toString().trimmed();
            if (!trimmed.isEmpty())
                item.tags.append(trimmed);
        }
    }
    const QJsonValue meta = object.value(QStringLiteral("meta"));
    if (meta.isObject()) {
        const QJsonObject entries = meta.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString key = it.key().trimmed();
            if (!key.isEmpty())
                item.meta.insert(key, printedMetaValue(it.value()));
        }
    }
    item.seq = activityIntegerValue(object.value(QStringLiteral("seq"))).value_or(0);

    const double timeMs = activityTimeValue(object.value(QStringLiteral("ts_ms"))).value_or(static_cast<double>(nowMs));
    item.tsMs = static_cast<qint64>(std::trunc(timeMs));
    // QDateTime resolves whole milliseconds: the fraction of a fractional "ts_ms" is dropped.
    item.timestamp = QDateTime::fromMSecsSinceEpoch(item.tsMs, QTimeZone::utc());

    const QString jobKey = activityJobKey(item.source, item.jobID, item.runID);
    if (!jobKey.isEmpty())
        item.id = QStringLiteral("stack|") + item.source + u'|' + jobKey;
    else if (item.seq >= 1)
        item.id = QStringLiteral("seq_") + QString::number(item.seq);
    else
        item.id = item.source + u'|' + item.threadID + u'|' + item.runID + u'|' + QString::number(item.tsMs);
    return item;
}

bool isTerminalActivityState(const QString& state)
{
    const QString lowered = state.toLower();
    return lowered == QLatin1String("completed") || lowered == QLatin1String("error")
        || lowered == QLatin1String("cancelled") || lowered == QLatin1String("stopped");
}

bool isStaleProneActivityState(const QString& state)
{
    const QString lowered = state.toLower();
    return lowered == QLatin1String("started") || lowered == QLatin1String("progress") || lowered == QLatin1String("info");
}

bool isLowSignalSummary(const QString& summary)
{
    const QString lowered = summary.toLower();
    return lowered.startsWith(QLatin1String("tool runtime:")) || lowered.endsWith(QLatin1String(": open"))
        || lowered.endsWith(QLatin1String(": update")) || lowered.endsWith(QLatin1String(": close"))
        || lowered == QLatin1String("live view finished");
}

QString mergedActivitySummary(const QString& earlier, const QString& newer, const QString& newerState)
{
    if (!isLowSignalSummary(newer) || earlier.isEmpty())
        return newer;
    if (newerState.toLower() != QLatin1String("completed"))
        return earlier;
    if (!earlier.startsWith(QLatin1String("Tool:")))
        return earlier;
    qsizetype begin = 0;
    qsizetype end = earlier.size();
    while (begin < end && (earlier.at(begin) == u' ' || earlier.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (earlier.at(end - 1) == u' ' || earlier.at(end - 1) == u'\t'))
        --end;
    const QString base = earlier.mid(begin, end - begin);
    if (base.endsWith(QLatin1String(": completed")))
        return base;
    return base + QStringLiteral(": completed");
}

ActivityItem mergeActivityItem(const ActivityItem& earlier, const ActivityItem& newer)
{
    ActivityItem merged = newer;
    merged.id = earlier.id;
    merged.summary = mergedActivitySummary(earlier.summary, newer.summary, newer.state);
    if (merged.runID.isEmpty())
        merged.runID = earlier.runID;
    if (merged.parentRunID.isEmpty())
        merged.parentRunID = earlier.parentRunID;
    if (merged.tags.isEmpty())
        merged.tags = earlier.tags;
    if (merged.meta.isEmpty())
        merged.meta = earlier.meta;
    return merged;
}

bool activeOrderBefore(const ActivityItem& a, const ActivityItem& b)
{
    return a.timestamp > b.timestamp;
}

bool digestOrderBefore(const ActivityItem& a, const ActivityItem& b)
{
    if (a.tsMs != b.tsMs)
        return a.tsMs < b.tsMs;
    return a.seq < b.seq;
}

qsizetype RecentItemKeys::lastIndexOf(const QString& key, size_t hash) const
{
    for (qsizetype i = m_hashes.size() - 1; i >= 0; --i) {
        if (m_hashes.at(i) == hash && m_keys.at(i) == key)
            return i;
    }
    return -1;
}

void RecentItemKeys::append(const QString& key)
{
    m_keys.append(key);
    m_hashes.append(qHash(key));
}

void RecentItemKeys::replace(qsizetype i, const QString& key)
{
    m_keys[i] = key;
    m_hashes[i] = qHash(key);
}

void RecentItemKeys::removeAt(qsizetype i)
{
    m_keys.removeAt(i);
    m_hashes.removeAt(i);
}

void RecentItemKeys::removeFirst(qsizetype count)
{
    m_keys.remove(0, count);
    m_hashes.remove(0, count);
}

void RecentItemKeys::clear()
{
    m_keys.clear();
    m_hashes.clear();
}

void RecentItemKeys::reserve(qsizetype size)
{
    m_keys.reserve(size);
    m_hashes.reserve(size);
}

void upsertRecentItem(QList<ActivityItem>& recent, const ActivityItem& item)
{
    RecentItemKeys keys;
    keys.reserve(recent.size() + 1);
    for (const ActivityItem& entry : recent)
        keys.append(activeItemKey(entry));
    upsertRecentItem(recent, keys, item);
}

void upsertRecentItem(QList<ActivityItem>& recent, RecentItemKeys& keys, const ActivityItem& item)
{
    Q_ASSERT(keys.size() == recent.size());
    if (activityJobKey(item.source, item.jobID, item.runID).isEmpty()) {
        // The same event seen twice (a snapshot, then the stream): one entry, the newer copy.
        for (qsizetype i = recent.size() - 1; i >= 0; --i) {
            if (recent.at(i).id == item.id) {
                recent[i] = item;
                keys.replace(i, activeItemKey(item));
                return;
            }
        }
        recent.append(item);
        keys.append(activeItemKey(item));
        return;
    }
    const QString key = activeItemKey(item);
    const qsizetype i = keys.lastIndexOf(key, qHash(key));
    if (i < 0) {
        recent.append(item);
        keys.append(key);
        return;
    }
    ActivityItem merged = mergeActivityItem(recent.at(i), item);
    if (isTerminalActivityState(item.state)) {
        recent.removeAt(i);
        keys.removeAt(i);
        recent.append(std::move(merged));
        keys.append(key);
    } else {
        recent[i] = std::move(merged);
    }
}

QList<ActivityItem> coalesceRecentItems(const QList<ActivityItem>& items)
{
    QList<ActivityItem> recent;
    RecentItemKeys keys;
    for (const ActivityItem& item : items)
        upsertRecentItem(recent, keys, item);
    return recent;
}

QJsonObject ActivityItem::exportRecord() const
{
    QJsonObject metaObject;
    const QMap<QString, QString> redactedMeta = redactActivityMeta(meta);
    for (auto it = redactedMeta.cbegin(); it != redactedMeta.cend(); ++it)
        metaObject.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("source"), source},
        {QStringLiteral("state"), state},
        {QStringLiteral("summary"), redactActivityText(summary)},
        {QStringLiteral("thread_id"), threadID},
        {QStringLiteral("job_id"), jobID},
        {QStringLiteral("run_id"), runID},
        {QStringLiteral("parent_run_id"), parentRunID},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("meta"), metaObject},
        {QStringLiteral("ts_ms"), QJsonValue(tsMs)},
        {QStringLiteral("seq"), QJsonValue(seq)},
    };
}

size_t qHash(const ActivityItem& item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.source);
    seed = combine(seed, item.state);
    seed = combine(seed, item.summary);
    seed = combine(seed, item.threadID);
    seed = combine(seed, item.jobID);
    seed = combine(seed, item.runID);
    seed = combine(seed, item.parentRunID);
    for (const QString& tag : item.tags)
        seed = combine(seed, tag);
    // The map is an unordered set of pairs: combine its entries order-independently.
    size_t metaHash = 0;
    for (auto it = item.meta.cbegin(); it != item.meta.cend(); ++it)
        metaHash += ::qHash(it.key(), 0) ^ (::qHash(it.value(), 0) * 31u);
    seed = combine(seed, metaHash);
    seed = combine(seed, item.seq);
    seed = combine(seed, item.tsMs);
    return seed;
}
