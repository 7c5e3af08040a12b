#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"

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

bool KnowledgeLibraryReader::hasUnsavedSourceEdits() const
{
    return m_sourceEditing && m_repairText != m_repairOriginalText;
}

void KnowledgeLibraryReader::startGuardedChange(std::function<QCoro::Task<>(CancelToken)> change)
{
    if (!hasUnsavedSourceEdits()) {
        m_guardedChange = nullptr;
        m_library.startOperation(std::move(change));
        return;
    }
    // Only the newest change waits for the answer.
    m_guardedChange = std::move(change);
    emit m_library.sourceEditingChanged();
}

void KnowledgeLibraryReader::resolveGuardedChange(UnsavedEditChoice choice)
{
    std::function<QCoro::Task<>(CancelToken)> change = std::move(m_guardedChange);
    m_guardedChange = nullptr;
    emit m_library.sourceEditingChanged();
    if (!change || choice == UnsavedEditChoice::cancel)
        return;
    if (choice == UnsavedEditChoice::discard) {
        discardSourceEdits();
        m_library.startOperation(std::move(change));
        return;
    }
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model, change = std::move(change)](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->reader()->saveSourceEdits(token));
        // A failed save keeps the editor and its text; the change does not happen.
        if (!model || model->reader()->sourceEditing())
            co_return;
        co_await token.task(change(token));
    });
}

void KnowledgeLibraryReader::resolveBlockedTab(UnsavedEditChoice choice)
{
    const std::optional<KnowledgeReaderTab> held = m_sourceEditBlockedTab;
    switch (choice) {
    case UnsavedEditChoice::cancel:
        setSourceEditBlockedTab(std::nullopt);
        return;
    case UnsavedEditChoice::discard: {
        discardEditsAndSwitchTab();
        QPointer<KnowledgeLibraryViewModel> model = &m_library;
        m_library.startOperation(
            [model](CancelToken token) { return model->reader()->refreshReaderForCurrentTab(token); });
        return;
    }
    case UnsavedEditChoice::save:
        break;
    }
    setSourceEditBlockedTab(std::nullopt);
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model, held](CancelToken token) -> QCoro::Task<> {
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
    if (m_reader->hasUnsavedSourceEdits()) {
        m_reader->startGuardedChange(std::move(select));
        return;
    }
    // Restarting the task cancels an older selection before it stores anything.
    m_outlineSelectionTask.start(std::move(select));
}

void KnowledgeLibrarySearch::requestSearchHit(const KnowledgeSearchHitRow& hit)
{
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.reader()->startGuardedChange(
        [model, hit](CancelToken token) { return model->openSearchHit(token, hit); });
}

void KnowledgeLibraryConnections::requestConnectionSource(const KnowledgeConnectionSource& source)
{
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.reader()->startGuardedChange(
        [model, source](CancelToken token) { return model->openConnectionSource(token, source); });
}

void KnowledgeLibraryViewModel::requestFolderOverview(const QString& slug)
{
    QPointer<KnowledgeLibraryViewModel> model = this;
    m_reader->startGuardedChange([model, slug](CancelToken token) -> QCoro::Task<> {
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

bool KnowledgeLibraryReader::canBeginSourceEditing() const
{
    if (!m_library.selectedSlug() || !m_library.selectedSourceID() || m_sourceEditing || m_repairIsLoading
        || m_mainModelCleanupInProgress)
        return false;
    return m_readerTab == KnowledgeReaderTab::source
           || (m_readerTab == KnowledgeReaderTab::reading && m_library.selectedSourceHasOriginal());
}

void KnowledgeLibraryReader::requestSourceEditing()
{
    if (!canBeginSourceEditing())
        return;
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model](CancelToken token) { return model->reader()->beginSourceEditing(token); });
}

void KnowledgeLibraryReader::requestSaveSourceEdits()
{
    if (!m_sourceEditing || m_repairIsSaving || m_repairIsLoading || !hasUnsavedSourceEdits()
        || m_repairText.trimmed().isEmpty())
        return;
    QPointer<KnowledgeLibraryViewModel> model = &m_library;
    m_library.startOperation([model](CancelToken token) { return model->reader()->saveSourceEdits(token); });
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
