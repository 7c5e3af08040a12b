#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The tab of the document reader.
enum class KnowledgeReaderTab { original, reading, source, synthesis };

namespace KnowledgeReaderTabs {

inline QList<KnowledgeReaderTab> allCases()
{
    return {KnowledgeReaderTab::original, KnowledgeReaderTab::reading, KnowledgeReaderTab::source,
        KnowledgeReaderTab::synthesis};
}

// "original", "reading", "source", "synthesis"; also the tab's id.
inline QString rawValue(KnowledgeReaderTab tab)
{
    switch (tab) {
    case KnowledgeReaderTab::original: return QStringLiteral("original");
    case KnowledgeReaderTab::reading: return QStringLiteral("reading");
    case KnowledgeReaderTab::source: return QStringLiteral("source");
    case KnowledgeReaderTab::synthesis: return QStringLiteral("synthesis");
    }
    return {};
}

inline std::optional<KnowledgeReaderTab> fromRawValue(QStringView raw)
{
    for (KnowledgeReaderTab tab : allCases()) {
        if (raw == rawValue(tab))
            return tab;
    }
    return std::nullopt;
}

} // namespace KnowledgeReaderTabs
