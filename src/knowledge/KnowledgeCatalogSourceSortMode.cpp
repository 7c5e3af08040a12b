#include "knowledge/KnowledgeCatalogSourceSortMode.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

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
    // One collation key per name: comparing keys is far cheaper than collating names pairwise.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
    keyed.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keyed.emplace_back(collator.sortKey(rows.at(i).filename), i);
    const bool descending = mode == KnowledgeCatalogSourceSortMode::nameDescending;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return rows.at(a.second).serverIndex < rows.at(b.second).serverIndex;
    });
    QList<KnowledgeSourceRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& entry : keyed)
        sorted.append(std::move(rows[entry.second]));
    return sorted;
}

} // namespace KnowledgeCatalogSourceSortModes
