#pragma once

#include "knowledge/KnowledgeExplorerRowList.h"

#include <QList>

class KnowledgeLibraryViewModel;

// The rows of the explorer's lists, built from the model's state: themes and semantic themes,
// entities, claims, contradictions, shared topics, connection notes, theme documents and
// related hits.
namespace KnowledgeConnectionsSidebarRows {

QList<KnowledgeExplorerRow> topicThemeRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> semanticThemeRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> entityRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> claimRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> contradictionRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> sharedTopicRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> connectionNoteRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> themeDocumentRows(const KnowledgeLibraryViewModel& model);
QList<KnowledgeExplorerRow> relatedHitRows(const KnowledgeLibraryViewModel& model);

} // namespace KnowledgeConnectionsSidebarRows
