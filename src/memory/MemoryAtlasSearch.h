#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <optional>

// The reply of "memory/search": one block of text naming memory files, each followed by an excerpt.
struct MemorySearchResponse
{
    std::optional<QString> query;
    std::optional<QString> text;
    // Nothing when the body is not a JSON object; keys of another type read as missing.
    static std::optional<MemorySearchResponse> decode(const QByteArray& body);
};

// One memory file named by a search reply, with the excerpt after its path line.
struct MemorySearchHit
{
    QString id; // pathRel + "#" + the match's start offset
    QString pathRel;
    QString preview;
    bool operator==(const MemorySearchHit&) const = default;
};
size_t qHash(const MemorySearchHit& hit, size_t seed = 0);

// A statement of the insights file that newer information superseded or contradicted.
struct MemoryInsightConflict
{
    QString id; // the first 120 user-perceived characters of `text`
    QString text;
    bool operator==(const MemoryInsightConflict&) const = default;
};
size_t qHash(const MemoryInsightConflict& conflict, size_t seed = 0);

inline constexpr const char* memoryInsightsDismissedKey = "kavo_memory_insights_dismissed";

// The path lines of a search reply and the text up to the next one, at most `limit` hits.
QList<MemorySearchHit> parseMemorySearchHits(const QString& text, int limit);
// The body under `heading` in the last "---"-separated block that holds it, trimmed.
std::optional<QString> memoryMarkdownSection(const QString& heading, const QString& markdown);
// The dash bullets of "## Superseded / Contradicted Info", at most `limit`.
QList<MemoryInsightConflict> parseMemoryInsightConflicts(const QString& text, int limit);
// The dismissed conflict ids in the user's settings (a JSON array, or a legacy comma list).
QSet<QString> dismissedMemoryInsightIDs();
// Stores the ids sorted as a JSON array; an empty set removes the key.
void writeDismissedMemoryInsightIDs(const QSet<QString>& ids);
// Backslashes become "/", blanks and surrounding "/" go; empty paths are dropped.
QSet<QString> normalizedMemoryHighlightPaths(const QStringList& paths);
