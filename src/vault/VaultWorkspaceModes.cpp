#include "vault/VaultWorkspaceModes.h"

#include <QCoreApplication>

namespace {

const QStringList& vaultSortModeRawValues()
{
    // The same names for both sort enumerations except the first case.
    static const QStringList names = {QString(), QStringLiteral("nameAscending"), QStringLiteral("nameDescending"),
                                      QStringLiteral("dateCreatedNewest"), QStringLiteral("dateCreatedOldest"),
                                      QStringLiteral("dateModifiedNewest"), QStringLiteral("dateModifiedOldest")};
    return names;
}

std::optional<int> vaultSortModeIndex(const QString& raw, const QString& firstCase)
{
    if (raw == firstCase)
        return 0;
    const qsizetype index = vaultSortModeRawValues().indexOf(raw);
    if (index <= 0)
        return std::nullopt;
    return int(index);
}

} // namespace

namespace VaultWorkspaceModes {

QString rawValue(VaultNoteEditorLayout layout)
{
    return layout == VaultNoteEditorLayout::source ? QStringLiteral("source") : QStringLiteral("rich");
}

QString rawValue(VaultProjectSortMode mode)
{
    return mode == VaultProjectSortMode::manual ? QStringLiteral("manual") : vaultSortModeRawValues().at(int(mode));
}

QString rawValue(VaultNoteSortMode mode)
{
    return mode == VaultNoteSortMode::serverOrder ? QStringLiteral("serverOrder")
                                                  : vaultSortModeRawValues().at(int(mode));
}

std::optional<VaultNoteEditorLayout> noteEditorLayout(const QString& raw)
{
    if (raw == QLatin1String("rich"))
        return VaultNoteEditorLayout::rich;
    if (raw == QLatin1String("source"))
        return VaultNoteEditorLayout::source;
    return std::nullopt;
}

std::optional<VaultMarkdownSplitVisibility> markdownSplitVisibility(const QString& raw)
{
    if (raw == QLatin1String("both"))
        return VaultMarkdownSplitVisibility::both;
    if (raw == QLatin1String("sourceOnly"))
        return VaultMarkdownSplitVisibility::sourceOnly;
    if (raw == QLatin1String("previewOnly"))
        return VaultMarkdownSplitVisibility::previewOnly;
    return std::nullopt;
}

std::optional<VaultProjectSortMode> projectSortMode(const QString& raw)
{
    const std::optional<int> index = vaultSortModeIndex(raw, QStringLiteral("manual"));
    if (!index)
        return std::nullopt;
    return VaultProjectSortMode(*index);
}

std::optional<VaultNoteSortMode> noteSortMode(const QString& raw)
{
    const std::optional<int> index = vaultSortModeIndex(raw, QStringLiteral("serverOrder"));
    if (!index)
        return std::nullopt;
    return VaultNoteSortMode(*index);
}

QString title(VaultProjectSortMode mode)
{
    switch (mode) {
    case VaultProjectSortMode::manual:
        return QCoreApplication::translate("Vault", "Manual order", "Vault: project sort uses drag reorder");
    case VaultProjectSortMode::nameAscending:
        return QCoreApplication::translate("Vault", "Title A\u2013Z", "Vault: sort by title");
    case VaultProjectSortMode::nameDescending:
        return QCoreApplication::translate("Vault", "Title Z\u2013A", "Vault: sort by title");
    case VaultProjectSortMode::dateCreatedNewest:
        return QCoreApplication::translate("Vault", "Date created (newest first)", "Vault: sort");
    case VaultProjectSortMode::dateCreatedOldest:
        return QCoreApplication::translate("Vault", "Date created (oldest first)", "Vault: sort");
    case VaultProjectSortMode::dateModifiedNewest:
        return QCoreApplication::translate("Vault", "Date modified (newest first)", "Vault: sort");
    case VaultProjectSortMode::dateModifiedOldest:
        return QCoreApplication::translate("Vault", "Date modified (oldest first)", "Vault: sort");
    }
    return {};
}

QString title(VaultNoteSortMode mode)
{
    switch (mode) {
    case VaultNoteSortMode::serverOrder:
        return QCoreApplication::translate("Vault", "List order", "Vault: note sort as loaded");
    case VaultNoteSortMode::nameAscending:
        return QCoreApplication::translate("Vault", "Title A\u2013Z", "Vault: sort notes");
    case VaultNoteSortMode::nameDescending:
        return QCoreApplication::translate("Vault", "Title Z\u2013A", "Vault: sort notes");
    case VaultNoteSortMode::dateCreatedNewest:
        return QCoreApplication::translate("Vault", "Date created (newest first)", "Vault: sort notes");
    case VaultNoteSortMode::dateCreatedOldest:
        return QCoreApplication::translate("Vault", "Date created (oldest first)", "Vault: sort notes");
    case VaultNoteSortMode::dateModifiedNewest:
        return QCoreApplication::translate("Vault", "Date modified (newest first)", "Vault: sort notes");
    case VaultNoteSortMode::dateModifiedOldest:
        return QCoreApplication::translate("Vault", "Date modified (oldest first)", "Vault: sort notes");
    }
    return {};
}

QList<VaultProjectSortMode> allProjectSortModes()
{
    QList<VaultProjectSortMode> modes;
    for (int i = 0; i <= int(VaultProjectSortMode::dateModifiedOldest); ++i)
        modes.append(VaultProjectSortMode(i));
    return modes;
}

QList<VaultNoteSortMode> allNoteSortModes()
{
    QList<VaultNoteSortMode> modes;
    for (int i = 0; i <= int(VaultNoteSortMode::dateModifiedOldest); ++i)
        modes.append(VaultNoteSortMode(i));
    return modes;
}

} // namespace VaultWorkspaceModes
