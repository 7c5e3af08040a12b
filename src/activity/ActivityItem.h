#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One activity event of the backend (stream or snapshot), as every activity view reads it.
// Built only by parseActivityItem or mergeActivityItem; no field is ever absent.
struct ActivityItem
{
    QString id;                 // derived identity, also the key of the "seen" marks
    QString source = QStringLiteral("unknown");
    QString state = QStringLiteral("info");
    QString summary = QStringLiteral("(no summary)");
    QString threadID;
    QString jobID;
    QString runID;
    QString parentRunID;
    QStringList tags;
    QMap<QString, QString> meta;
    qint64 seq = 0;
    qint64 tsMs = 0;            // milliseconds since 1970 UTC
    QDateTime timestamp;        // the same instant, keeping fractional milliseconds

    bool operator==(const ActivityItem&) const = default;

    // The export form: twelve keys, summary and meta redacted, "ts_ms" an integer.
    QJsonObject exportRecord() const;
};

size_t qHash(const ActivityItem& item, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(ActivityItem)

// One stream event or snapshot element as a record; nothing when "source" is a blank string.
// `nowMs` stands in for a missing or unusable "ts_ms".
std::optional<ActivityItem> parseActivityItem(const QJsonObject& object, qint64 nowMs);
std::optional<ActivityItem> parseActivityItem(const QJsonObject& object);

// What groups events of one job: the run id for source "agent" (any case) when present, else the job id.
QString activityJobKey(const QString& source, const QString& jobID, const QString& runID);

// The key of the live map and of merging: "source:jobkey", "source:thread:id" or "source:global".
QString activeItemKey(const QString& source, const QString& jobID, const QString& threadID, const QString& runID);
QString activeItemKey(const ActivityItem& item);

// "completed", "error", "cancelled", "stopped" in any letter case.
bool isTerminalActivityState(const QString& state);
// "started", "progress", "info" in any letter case: such live entries go stale.
bool isStaleProneActivityState(const QString& state);

// Summaries that say nothing of their own ("tool runtime: …", "…: open", "live view finished").
bool isLowSignalSummary(const QString& summary);
QString mergedActivitySummary(const QString& earlier, const QString& newer, const QString& newerState);
// The entry that replaces an earlier recent entry of the same key; it keeps the earlier id.
ActivityItem mergeActivityItem(const ActivityItem& earlier, const ActivityItem& newer);

// Active order: newest timestamp first.
bool activeOrderBefore(const ActivityItem& a, const ActivityItem& b);
// Digest order: tsMs ascending, then seq ascending.
bool digestOrderBefore(const ActivityItem& a, const ActivityItem& b);

// The grouping keys (activeItemKey) of a recent list, in step with it, each with its hash: a
// busy stream looks every event's key up in the whole list.
class RecentItemKeys
{
public:
    qsizetype size() const { return m_keys.size(); }
    const QString& at(qsizetype i) const { return m_keys.at(i); }
    // The last index holding `key` (hashed as `hash`), or -1.
    qsizetype lastIndexOf(const QString& key, size_t hash) const;
    void append(const QString& key);
    void replace(qsizetype i, const QString& key);
    void removeAt(qsizetype i);
    void removeFirst(qsizetype count);
    void clear();
    void reserve(qsizetype size);

private:
    QStringList m_keys;
    QList<size_t> m_hashes;
};

// Applies one record to a recent list (oldest first). Events of one job share one entry, which
// keeps its first id and moves to the end when the job ends; an event without a job key replaces
// an entry with the same id instead of adding a second one, so ids stay unique in the list.
void upsertRecentItem(QList<ActivityItem>& recent, const ActivityItem& item);
// The same with the grouping keys of `recent` at hand (kept in step with it), as a busy stream needs.
void upsertRecentItem(QList<ActivityItem>& recent, RecentItemKeys& keys, const ActivityItem& item);
// The recent list built from records in order.
QList<ActivityItem> coalesceRecentItems(const QList<ActivityItem>& items);
