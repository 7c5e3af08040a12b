#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Preview images of worker progress entries, sent as base64 text. Each text is decoded once:
// decoded images stay in a shared cache of 64 entries and texts that failed are remembered (the
// set is emptied when it grows past 128), so re-rendering the mission log never decodes again.
// GUI thread only.
namespace KanbanProgressThumb {

inline constexpr int kCacheLimit = 64;
inline constexpr int kFailedKeyLimit = 128;
// Decoding refuses images whose pixels would take more than this many megabytes.
inline constexpr int kAllocationLimitMB = 32;

struct Loaded
{
    QImage image;
    QByteArray data; // the decoded bytes, for the image viewer
};

// The decoded thumbnail of the text, or none for a blank, undecodable or incomplete image.
std::optional<Loaded> load(const QString& base64);
// The bytes hold one complete image that decodes within the allocation limit.
bool isDecodableImage(const QByteArray& data);

// For tests: the number of remembered failures and whether a text is cached.
qsizetype failedKeyCount();
bool isCached(const QString& base64);
void clearForTests();

} // namespace KanbanProgressThumb
