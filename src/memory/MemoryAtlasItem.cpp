#include "memory/MemoryAtlasItem.h"

#include <array>

namespace {

struct MemoryAtlasFolder
{
    const char* folder;     // workspace folder, with its trailing "/"
    const char* tagPrefix;  // selection tag prefix
    const char* readPrefix; // backend read path prefix
    MemoryAtlasItem::Kind kind;
};

constexpr std::array<MemoryAtlasFolder, 4> kMemoryAtlasFolders{{
    {"memory/shards/", "shard:", "memory/shard/", MemoryAtlasItem::Kind::shard},
    {"memory/mesh_safe/", "mesh:", "memory/mesh_safe/", MemoryAtlasItem::Kind::meshSafe},
    {"memory/summaries/", "summary:", "memory/summary/", MemoryAtlasItem::Kind::summary},
    {"memory/archives/", "archive:", "memory/archive/", MemoryAtlasItem::Kind::archive},
}};

const MemoryAtlasFolder* memoryAtlasFolderOf(MemoryAtlasItem::Kind kind)
{
    for (const MemoryAtlasFolder& folder : kMemoryAtlasFolders) {
        if (folder.kind == kind)
            return &folder;
    }
    return nullptr;
}

} // namespace

bool isSafeMemorySlug(const QString& slug)
{
    if (slug.isEmpty() || slug == QLatin1String(".") || slug == QLatin1String("..") || slug.size() > 255)
        return false;
    for (const QChar c : slug) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
                             || c == u'_' || c == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

QString MemoryAtlasItem::readPath() const
{
    switch (kind) {
    case Kind::hub:
        return QStringLiteral("memory/hub");
    case Kind::insights:
        return QStringLiteral("memory/insights");
    default:
        break;
    }
    return QString::fromLatin1(memoryAtlasFolderOf(kind)->readPrefix) + slug;
}

std::optional<QString> MemoryAtlasItem::writePath() const
{
    if (!isEditable())
        return std::nullopt;
    return readPath();
}

QString memoryAtlasTag(const MemoryAtlasItem& item)
{
    switch (item.kind) {
    case MemoryAtlasItem::Kind::hub:
        return QStringLiteral("atlas:hub");
    case MemoryAtlasItem::Kind::insights:
        return QStringLiteral("atlas:insights");
    default:
        break;
    }
    return QString::fromLatin1(memoryAtlasFolderOf(item.kind)->tagPrefix) + item.slug;
}

std::optional<MemoryAtlasItem> memoryAtlasItemForTag(const QString& tag)
{
    if (tag == QLatin1String("atlas:hub") || tag == QLatin1String("hub"))
        return MemoryAtlasItem{MemoryAtlasItem::Kind::hub, {}};
    if (tag == QLatin1String("atlas:insights"))
        return MemoryAtlasItem{MemoryAtlasItem::Kind::insights, {}};
    const std::pair<const char*, MemoryAtlasItem::Kind> prefixes[] = {{"archive:", MemoryAtlasItem::Kind::archive},
                                                                      {"summary:", MemoryAtlasItem::Kind::summary},
                                                                      {"mesh:", MemoryAtlasItem::Kind::meshSafe},
                                                                      {"shard:", MemoryAtlasItem::Kind::shard}};
    QString slug = tag;
    MemoryAtlasItem::Kind kind = MemoryAtlasItem::Kind::shard;
    for (const auto& [prefix, prefixKind] : prefixes) {
        if (tag.startsWith(QLatin1String(prefix))) {
            slug = tag.mid(qsizetype(qstrlen(prefix)));
            kind = prefixKind;
            break;
        }
    }
    // A slug outside the allow-list names no item, so it never reaches a request path.
    if (!isSafeMemorySlug(slug))
        return std::nullopt;
    return MemoryAtlasItem{kind, slug};
}

std::optional<MemoryAtlasItem> memoryAtlasItemForPath(const QString& path)
{
    QString normalized = path.trimmed();
    normalized.replace(u'\\', u'/');
    while (normalized.startsWith(u'/'))
        normalized.remove(0, 1);
    while (normalized.endsWith(u'/'))
        normalized.chop(1);
    const QString key = normalized.toLower();
    if (key == QLatin1String("memory.md") || key.endsWith(QLatin1String("/memory.md")))
        return MemoryAtlasItem{MemoryAtlasItem::Kind::hub, {}};
    if (key == QLatin1String("memory/insights.md"))
        return MemoryAtlasItem{MemoryAtlasItem::Kind::insights, {}};
    if (!key.endsWith(QLatin1String(".md")))
        return std::nullopt;
    for (const MemoryAtlasFolder& folder : kMemoryAtlasFolders) {
        if (!key.startsWith(QLatin1String(folder.folder)))
            continue;
        QString slug = normalized.section(u'/', -1);
        if (slug.endsWith(QLatin1String(".md")))
            slug.chop(3);
        if (!isSafeMemorySlug(slug))
            return std::nullopt;
        return MemoryAtlasItem{folder.kind, slug};
    }
    return std::nullopt;
}

std::optional<QString> memoryAtlasTagForPath(const QString& path)
{
    const std::optional<MemoryAtlasItem> item = memoryAtlasItemForPath(path);
    if (!item)
        return std::nullopt;
    return memoryAtlasTag(*item);
}
