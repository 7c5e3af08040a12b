#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The vault's stored layout and sort settings. Raw values are the case names; parsing is exact.
enum class VaultNoteEditorLayout { rich, source };
enum class VaultMarkdownSplitVisibility { both, sourceOnly, previewOnly };
enum class VaultProjectSortMode {
    manual,
    nameAscending,
    nameDescending,
    dateCreatedNewest,
    dateCreatedOldest,
    dateModifiedNewest,
    dateModifiedOldest
};
enum class VaultNoteSortMode {
    serverOrder,
    nameAscending,
    nameDescending,
    dateCreatedNewest,
    dateCreatedOldest,
    dateModifiedNewest,
    dateModifiedOldest
};

namespace VaultWorkspaceModes {

QString rawValue(VaultNoteEditorLayout layout);
QString rawValue(VaultProjectSortMode mode);
QString rawValue(VaultNoteSortMode mode);
std::optional<VaultNoteEditorLayout> noteEditorLayout(const QString& raw);
std::optional<VaultMarkdownSplitVisibility> markdownSplitVisibility(const QString& raw);
std::optional<VaultProjectSortMode> projectSortMode(const QString& raw);
std::optional<VaultNoteSortMode> noteSortMode(const QString& raw);
// The sort menus' titles.
QString title(VaultProjectSortMode mode);
QString title(VaultNoteSortMode mode);
// Every case in menu order.
QList<VaultProjectSortMode> allProjectSortModes();
QList<VaultNoteSortMode> allNoteSortModes();

} // namespace VaultWorkspaceModes
