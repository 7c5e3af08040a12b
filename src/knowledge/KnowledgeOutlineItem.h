#pragma once

#include <QString>

#include <cstddef>

// An item of the navigator's outline: a folder, or a document inside a folder.
struct KnowledgeOutlineItem
{
    enum class Kind { folder, document };

    Kind kind = Kind::folder;
    QString slug;
    QString sourceID; // empty for a folder

    static KnowledgeOutlineItem folder(const QString& slug) { return {Kind::folder, slug, {}}; }
    static KnowledgeOutlineItem document(const QString& slug, const QString& sourceID)
    {
        return {Kind::document, slug, sourceID};
    }

    // "folder:<slug>" or "doc:<slug>:<source id>", not escaped; equality never uses it.
    QString id() const
    {
        return kind == Kind::folder ? QStringLiteral("folder:") + slug
                                    : QStringLiteral("doc:") + slug + QLatin1Char(':') + sourceID;
    }

    bool operator==(const KnowledgeOutlineItem&) const = default;
};

size_t qHash(const KnowledgeOutlineItem& item, size_t seed = 0);
