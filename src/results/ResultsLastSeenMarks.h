#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// The Results session's persisted marks: per project the revision the user has seen and when,
// and the older per-conversation marks and pending inline hashes it still reads.

inline constexpr qsizetype kResultsLastSeenMarkLimit = 200;

// One project's mark as stored: {"rev": revision, "at": seconds since 1970}; both required.
struct ResultsLastSeenMark
{
    qint64 rev = 0;
    double at = 0;

    static std::optional<ResultsLastSeenMark> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

struct ResultsLastSeenMarks
{
    QHash<QString, qint64> revisions;
    QHash<QString, double> times;

    bool operator==(const ResultsLastSeenMarks&) const = default;
};

// Trimmed UUID keys with revisions of at least 1 (equal keys merge to the highest), times only
// for kept keys, and at most 200 marks: the oldest (then lowest key) go first, never `keep`.
ResultsLastSeenMarks normalizedLastSeenMarks(const QHash<QString, qint64>& revisions, const QHash<QString, double>& times,
                                             const std::optional<QString>& keep);

// Trimmed conversation ids that pass the resource-id rule with marks above 0; past 200 entries
// the highest marks stay.
QHash<QString, qint64> normalizedLegacyThreadMarks(const QHash<QString, qint64>& marks);

// Trimmed conversation ids that pass the resource-id rule with non-blank trimmed hashes.
QHash<QString, QString> normalizedPendingInlineFenceHashes(const QHash<QString, QString>& hashes);

// The stored JSON objects; nothing when the data is not such an object (one bad member fails it).
std::optional<QHash<QString, ResultsLastSeenMark>> decodeResultsLastSeenMarks(const QByteArray& data);
std::optional<QHash<QString, qint64>> decodeResultsIntegerMap(const QByteArray& data);
std::optional<QHash<QString, QString>> decodeResultsTextMap(const QByteArray& data);
QByteArray encodeResultsLastSeenMarks(const ResultsLastSeenMarks& marks);
QByteArray encodeResultsTextMap(const QHash<QString, QString>& map);
