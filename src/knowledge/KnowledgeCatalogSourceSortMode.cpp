#include "knowledge/KnowledgeCatalogSourceSortMode.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace KnowledgeCatalogSourceSortModes {

QList<KnowledgeCatalogSourceSortMode> allCases()
{
    return {KnowledgeCatalogSourceSortMode::digestOrder, KnowledgeCatalogSourceSortMode::nameAscending,
        KnowledgeCatalogSourceSortMode::nameDescending};
}

QString rawValue(KnowledgeCatalogSourceSortMode mode)
{
    switch (mode) {
    case KnowledgeCatalogSourceSortMode::digestOrder: return QStringLiteral("digestOrder");
    case KnowledgeCatalogSourceSortMode::nameAscending: return QStringLiteral("nameAscending");
    case KnowledgeCatalogSourceSortMode::nameDescending: return QStringLiteral("nameDescending");
    }
    return {};
}

std::optional<KnowledgeCatalogSourceSortMode> fromRawValue(QStringView raw)
{
    for (KnowledgeCatalogSourceSortMode mode : allCases()) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QList<KnowledgeSourceRow> sortedRows(KnowledgeCatalogSourceSortMode mode, QList<KnowledgeSourceRow> rows)
{
    if (rows.isEmpty())
        return rows;
    const auto byIndex = [](const KnowledgeSourceRow& a, const KnowledgeSourceRow& b) {
        return a.serverIndex < b.serverIndex;
    };
    if (mode == KnowledgeCatalogSourceSortMode::digestOrder) {
        std::stable_sort(rows.begin(), rows.end(), byIndex);
        return rows;
    }
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool descending = mode == KnowledgeCatalogSourceSortMode::nameDescending;
    std::stable_sort(rows.begin(), rows.end(), [&](const KnowledgeSourceRow& a, const KnowledgeSourceRow& b) {
        const int order = collator.compare(a.filename, b.filename);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return a.serverIndex < b.serverIndex;
    });
    return rows;
}

} // namespace KnowledgeCatalogSourceSortModes
