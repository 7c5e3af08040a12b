#include "knowledge/KnowledgeLibraryViewModel.h"

void KnowledgeLibraryViewModel::presentAddSheet(const std::optional<QString>& targetSlug)
{
    setShowAddSheet(false);
    clearAddGapHint();
    setAddIngestProfile(QStringLiteral("auto"));
    setAddUseURL(false);
    QString target = targetSlug.value_or(QString()).trimmed();
    if (target.isEmpty())
        target = selectedSlug().value_or(QString()).trimmed();
    if (target.isEmpty())
        target = QStringLiteral("unfiled");
    setAddTargetKey(target);
    setShowAddSheet(true);
}

void KnowledgeLibraryViewModel::presentAddFromWebSheet()
{
    setShowAddSheet(false);
    clearAddGapHint();
    setAddIngestProfile(QStringLiteral("auto"));
    setAddUseURL(true);
    setAddTargetKey(QStringLiteral("__new_folder__"));
    setShowAddSheet(true);
}
