#include "knowledge/KnowledgeDocumentDrag.h"

#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QMimeData>
#include <QUuid>

#include <algorithm>

namespace {

const QString kKnowledgeDragOriginType = QStringLiteral("application/x-kavo-knowledge-drag-origin");

// Made once per process, so another program cannot forge it.
const QByteArray& knowledgeDragOriginMark()
{
    static const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return mark;
}

} // namespace

namespace KnowledgeDocumentDrag {

QMimeData* mimeData(const QList<KnowledgeDocumentRef>& refs)
{
    QMimeData* data = KnowledgeDocumentMovePayload{refs}.toMimeData();
    data->setData(kKnowledgeDragOriginType, knowledgeDragOriginMark());
    return data;
}

bool startedInThisProcess(const QMimeData& data)
{
    return data.hasFormat(kKnowledgeDragOriginType) && data.data(kKnowledgeDragOriginType) == knowledgeDragOriginMark();
}

QList<KnowledgeDocumentRef> movableRefs(const QMimeData& data, const KnowledgeLibraryViewModel& model)
{
    if (!startedInThisProcess(data))
        return {};
    const auto known = [&model](const KnowledgeDocumentRef& ref) {
        const QList<KnowledgeSourceRow> rows = model.selectedSlug() == ref.corpusSlug
                                                   ? model.catalogSources()
                                                   : model.catalogsBySlug().value(ref.corpusSlug);
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&ref](const KnowledgeSourceRow& row) { return row.slug == ref.sourceSlug; });
    };
    QList<KnowledgeDocumentRef> refs;
    for (const KnowledgeDocumentRef& ref : knowledgeDocumentRefsFromMimeData(data)) {
        if (known(ref))
            refs.append(ref);
    }
    return refs;
}

} // namespace KnowledgeDocumentDrag
