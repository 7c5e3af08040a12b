#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeLibraryAdding.h"

void KnowledgeLibraryAdding::presentAddSheet(const std::optional<QString>& targetSlug)
{
    setShowAddSheet(false);
    clearAddGapHint();
    clearAddSheetNotice();
    setAddIngestProfile(QStringLiteral("auto"));
    setAddUseURL(false);
    QString target = targetSlug.value_or(QString()).trimmed();
    if (target.isEmpty())
        target = m_library.selectedSlug().value_or(QString()).trimmed();
    if (target.isEmpty())
        target = QStringLiteral("unfiled");
    setAddTargetKey(target);
    setShowAddSheet(true);
}

void KnowledgeLibraryAdding::presentAddFromWebSheet()
{
    setShowAddSheet(false);
    clearAddGapHint();
    clearAddSheetNotice();
    setAddIngestProfile(QStringLiteral("auto"));
    setAddUseURL(true);
    setAddTargetKey(QStringLiteral("__new_folder__"));
    setShowAddSheet(true);
}
