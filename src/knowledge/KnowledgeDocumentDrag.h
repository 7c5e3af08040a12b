#pragma once

#include "knowledge/KnowledgeDocumentRef.h"

#include <QList>

class KnowledgeLibraryViewModel;
class QMimeData;

// Document drags of the library outline. A drag carries the references and a mark known only
// to this process; a drop moves documents only when it bears that mark, and only those of its
// references that name a document of a catalog the library holds.
namespace KnowledgeDocumentDrag {

QMimeData* mimeData(const QList<KnowledgeDocumentRef>& refs);
bool startedInThisProcess(const QMimeData& data);
// The references a drop may move; empty for a foreign drag or unknown documents.
QList<KnowledgeDocumentRef> movableRefs(const QMimeData& data, const KnowledgeLibraryViewModel& model);

} // namespace KnowledgeDocumentDrag
