#pragma once

#include <QString>

class KnowledgeLibraryViewModel;

// How the window's views move the reader: to a page of the shown document (clamped to the
// document's pages) and to a document of a folder (its folder selected first, then its text).
namespace KnowledgeWindowReaderRequests {
void goToPage(KnowledgeLibraryViewModel& model, qint64 page);
void openDocument(KnowledgeLibraryViewModel& model, const QString& folderSlug, const QString& sourceID);
} // namespace KnowledgeWindowReaderRequests
