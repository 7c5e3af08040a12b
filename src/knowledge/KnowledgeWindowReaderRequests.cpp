#include "knowledge/KnowledgeWindowReaderRequests.h"

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"

#include <QPdfDocument>
#include <QPointer>

#include <algorithm>

namespace KnowledgeWindowReaderRequests {

void goToPage(KnowledgeLibraryViewModel& model, qint64 page)
{
    QPdfDocument* pdf = model.originalLoader()->pdfDocument();
    const qint64 count = std::max<qint64>({1, model.readerPageCount(), pdf ? pdf->pageCount() : 0});
    const qint64 clamped = std::clamp<qint64>(page, 1, count);
    if (clamped == model.readerCurrentPage())
        return;
    model.setReaderCurrentPage(clamped);
    if (model.selectedSlug() && model.selectedSourceID())
        model.saveReaderPage(*model.selectedSlug(), *model.selectedSourceID());
}

void openDocument(KnowledgeLibraryViewModel& model, const QString& folderSlug, const QString& sourceID)
{
    QPointer<KnowledgeLibraryViewModel> target = &model;
    model.startOperation([target, folderSlug, sourceID](CancelToken token) -> QCoro::Task<> {
        if (target->selectedSlug() != folderSlug)
            co_await token.task(target->selectFolder(token, folderSlug));
        target->setSelectedSourceID(sourceID);
        target->syncOutlineSelection();
        const std::optional<QString> document = sourceID;
        co_await token.task(target->openSynthesis(token, folderSlug, document, false, 0));
    });
}

} // namespace KnowledgeWindowReaderRequests
