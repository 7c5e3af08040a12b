#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

bool KnowledgeLibraryViewModel::acceptDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& folderSlug)
{
    // Only files and web pages can be added; anything else (other schemes, bare names) is refused.
    QList<QUrl> usable;
    for (const QUrl& url : urls) {
        const QString scheme = url.scheme().toLower();
        if (url.isLocalFile() || ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()))
            usable.append(url);
    }
    if (usable.isEmpty()) {
        if (!urls.isEmpty())
            setStatusMessage(
                QCoreApplication::translate("KnowledgeLibrary", "Only files, folders and web links can be added."));
        return false;
    }
    m_adding->addDroppedURLs(usable, folderSlug);
    return true;
}

bool KnowledgeLibraryViewModel::hasUnsavedSourceEdits() const
{
    return m_reader->sourceEditing() && m_reader->repairText() != m_reader->repairOriginalText();
}

void KnowledgeLibraryViewModel::startGuardedChange(std::function<QCoro::Task<>(CancelToken)> change)
{
    if (!hasUnsavedSourceEdits()) {
        m_guardedChange = nullptr;
        startOperation(std::move(change));
        return;
    }
    // Only the newest change waits for the answer.
    m_guardedChange = std::move(change);
    emit sourceEditingChanged();
}

void KnowledgeLibraryViewModel::resolveGuardedChange(UnsavedEditChoice choice)
{
    std::function<QCoro::Task<>(CancelToken)> change = std::move(m_guardedChange);
    m_guardedChange = nullptr;
    emit sourceEditingChanged();
    if (!change || choice == UnsavedEditChoice::cancel)
        return;
    if (choice == UnsavedEditChoice::discard) {
        m_reader->discardSourceEdits();
        startOperation(std::move(change));
        return;
    }
    QPointer<KnowledgeLibraryViewModel> model = this;
    startOperation([model, change = std::move(change)](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->reader()->saveSourceEdits(token));
        // A failed save keeps the editor and its text; the change does not happen.
        if (!model || model->reader()->sourceEditing())
            co_return;
        co_await token.task(change(token));
    });
}

void KnowledgeLibraryViewModel::resolveBlockedTab(UnsavedEditChoice choice)
{
    const std::optional<KnowledgeReaderTab> held = m_reader->sourceEditBlockedTab();
    switch (choice) {
    case UnsavedEditChoice::cancel:
        m_reader->setSourceEditBlockedTab(std::nullopt);
        return;
    case UnsavedEditChoice::discard: {
        m_reader->discardEditsAndSwitchTab();
        QPointer<KnowledgeLibraryViewModel> model = this;
        startOperation([model](CancelToken token) { return model->reader()->refreshReaderForCurrentTab(token); });
        return;
    }
    case UnsavedEditChoice::save:
        break;
    }
    m_reader->setSourceEditBlockedTab(std::nullopt);
    QPointer<KnowledgeLibraryViewModel> model = this;
    startOperation([model, held](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->reader()->saveSourceEdits(token));
        if (!model || model->reader()->sourceEditing() || !held || model->reader()->readerTab() == *held)
            co_return;
        model->reader()->selectReaderTab(*held);
        co_await token.task(model->reader()->refreshReaderForCurrentTab(token));
    });
}

void KnowledgeLibraryViewModel::requestOutlineSelection(const QSet<KnowledgeOutlineItem>& items)
{
    if (items.isEmpty())
        return;
    if (items.size() > 1) {
        // Several rows only mark what a move or removal takes; the reader stays.
        setOutlineSelectionSet(items);
        return;
    }
    QPointer<KnowledgeLibraryViewModel> model = this;
    auto select = [model, items](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->applyOutlineSelection(token, items));
    };
    if (hasUnsavedSourceEdits()) {
        startGuardedChange(std::move(select));
        return;
    }
    // Restarting the task cancels an older selection before it stores anything.
    m_outlineSelectionTask.start(std::move(select));
}

void KnowledgeLibraryViewModel::requestSearchHit(const KnowledgeSearchHitRow& hit)
{
    QPointer<KnowledgeLibraryViewModel> model = this;
    startGuardedChange([model, hit](CancelToken token) { return model->openSearchHit(token, hit); });
}

void KnowledgeLibraryViewModel::requestConnectionSource(const KnowledgeConnectionSource& source)
{
    QPointer<KnowledgeLibraryViewModel> model = this;
    startGuardedChange([model, source](CancelToken token) { return model->openConnectionSource(token, source); });
}

void KnowledgeLibraryViewModel::requestFolderOverview(const QString& slug)
{
    QPointer<KnowledgeLibraryViewModel> model = this;
    startGuardedChange([model, slug](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->maintenance()->selectAndSettleFolder(token, slug));
        const std::optional<QString> noDocument;
        co_await token.task(model->reader()->openSynthesis(token, slug, noDocument, true, 0));
    });
}

void KnowledgeLibraryReader::openReaderFind()
{
    if (m_sourceEditing || (m_readerTab != KnowledgeReaderTab::reading && m_readerTab != KnowledgeReaderTab::source))
        return;
    setReaderFindVisible(true);
}

bool KnowledgeLibraryViewModel::canBeginSourceEditing() const
{
    if (!m_selectedSlug || !m_selectedSourceID || m_reader->sourceEditing() || m_reader->repairIsLoading() || m_reader->mainModelCleanupInProgress())
        return false;
    return m_reader->readerTab() == KnowledgeReaderTab::source
           || (m_reader->readerTab() == KnowledgeReaderTab::reading && selectedSourceHasOriginal());
}

void KnowledgeLibraryViewModel::requestSourceEditing()
{
    if (!canBeginSourceEditing())
        return;
    QPointer<KnowledgeLibraryViewModel> model = this;
    startOperation([model](CancelToken token) { return model->reader()->beginSourceEditing(token); });
}

void KnowledgeLibraryViewModel::requestSaveSourceEdits()
{
    if (!m_reader->sourceEditing() || m_reader->repairIsSaving() || m_reader->repairIsLoading() || !hasUnsavedSourceEdits()
        || m_reader->repairText().trimmed().isEmpty())
        return;
    QPointer<KnowledgeLibraryViewModel> model = this;
    startOperation([model](CancelToken token) { return model->reader()->saveSourceEdits(token); });
}

void KnowledgeLibraryMaintenance::requestCreateFolder()
{
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model](CancelToken token) { return model->maintenance()->createFolderFromAlert(token); });
}

void KnowledgeLibraryMaintenance::requestRenameFolder(const QString& slug, const QString& label)
{
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model, slug, label](CancelToken token) -> QCoro::Task<> {
        // The question clears its pending folder as it closes; the answer names it again.
        model->maintenance()->setRenameFolderDraft(label);
        model->maintenance()->setFolderSlugPendingRename(slug);
        co_await token.task(model->maintenance()->renameFolder(token));
    });
}

void KnowledgeLibraryMaintenance::requestRemoveFolder(const QString& slug, bool keepDocuments)
{
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    if (keepDocuments) {
        m_library.startOperation([model, slug](CancelToken token) -> QCoro::Task<> {
            co_await token.task(model->maintenance()->moveFolderDocumentsToUnfiled(token, slug));
            // The folder goes only once the reloaded list shows it emptied, so a failed or
            // partial move never takes documents with it.
            const auto emptied = [&model, &slug] {
                const QList<KnowledgeCorpusRow>& rows = model->corpora();
                return std::any_of(rows.cbegin(), rows.cend(), [&slug](const KnowledgeCorpusRow& row) {
                    return row.slug == slug && row.sourceCount == 0;
                });
            };
            if (model && slug != u"unfiled" && emptied())
                co_await token.task(model->maintenance()->removeFolder(token, slug));
        });
    } else {
        m_library.startOperation([model, slug](CancelToken token) { return model->maintenance()->removeFolder(token, slug); });
    }
}
