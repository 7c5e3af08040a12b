#pragma once

#include <QString>

#include <optional>

// One memory file of the atlas. The hub, shards and mesh-safe files can be edited; insights,
// archives and summaries are read-only.
struct MemoryAtlasItem
{
    enum class Kind { hub, insights, shard, meshSafe, archive, summary };
    Kind kind = Kind::hub;
    QString slug; // shard, meshSafe, archive and summary only

    bool operator==(const MemoryAtlasItem&) const = default;

    bool isEditable() const { return kind == Kind::hub || kind == Kind::shard || kind == Kind::meshSafe; }
    // The backend path that reads the file, and the one that writes it (none when read-only).
    QString readPath() const;
    std::optional<QString> writePath() const;
};

// "atlas:hub", "shard:" + slug, ...: the identity of a selection throughout the atlas.
QString memoryAtlasTag(const MemoryAtlasItem& item);
std::optional<MemoryAtlasItem> memoryAtlasItemForTag(const QString& tag);
// The item a memory file path names ("MEMORY.md", "memory/shards/<slug>.md", ...); none for any
// other path.
std::optional<MemoryAtlasItem> memoryAtlasItemForPath(const QString& path);
// The tag of that item.
std::optional<QString> memoryAtlasTagForPath(const QString& path);

// Whether a slug may name a memory file: letters, digits, ".", "_" and "-", not "." or "..".
bool isSafeMemorySlug(const QString& slug);
