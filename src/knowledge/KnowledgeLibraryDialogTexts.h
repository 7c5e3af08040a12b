#pragma once

#include "knowledge/KnowledgeDocumentRef.h"

#include <QList>
#include <QString>

#include <optional>

// The titles and messages of the library's questions.
namespace KnowledgeLibraryDialogTexts {
QString renameDocumentMessage(const QString& filename);
// "Remove “name” from your Library?"; without a document, "Remove from Library?".
QString removeDocumentTitle(const std::optional<QString>& filename);
// Names the folder by its label when a folder is selected.
QString reimportMessage(const std::optional<QString>& folderLabel);
QString removeFolderTitle(const std::optional<QString>& folderLabel);
// The pending folder's document count; the general sentence while none is pending.
QString removeFolderMessage(std::optional<qint64> documentCount);
QString bulkRemoveTitle(const QList<KnowledgeDocumentRef>& refs);
} // namespace KnowledgeLibraryDialogTexts
