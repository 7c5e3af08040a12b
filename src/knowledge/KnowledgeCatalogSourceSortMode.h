#pragma once

#include "knowledge/KnowledgeSourceRow.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The order in which a folder's documents are listed; stored per folder by raw value.
enum class KnowledgeCatalogSourceSortMode { digestOrder, nameAscending, nameDescending };

namespace KnowledgeCatalogSourceSortModes {

// All cases, in declaration order.
QList<KnowledgeCatalogSourceSortMode> allCases();
// "digestOrder", "nameAscending", "nameDescending"; also the mode's id.
QString rawValue(KnowledgeCatalogSourceSortMode mode);
std::optional<KnowledgeCatalogSourceSortMode> fromRawValue(QStringView raw);

// The rows in the mode's order (stable): digest order by serverIndex; the name modes by
// filename as a file manager orders names (case ignored, digit runs by value, current locale),
// equal names by ascending serverIndex in both directions.
QList<KnowledgeSourceRow> sortedRows(KnowledgeCatalogSourceSortMode mode, QList<KnowledgeSourceRow> rows);

} // namespace KnowledgeCatalogSourceSortModes
