#include "knowledge/KnowledgeLibraryActionsMenu.h"

#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeDefaultApplication.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QActionGroup>

KnowledgeLibraryActionsMenu::KnowledgeLibraryActionsMenu(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QMenu(parent)
    , m_viewModel(viewModel)
{
    connect(this, &QMenu::aboutToShow, this, &KnowledgeLibraryActionsMenu::rebuild);
}

QString KnowledgeLibraryActionsMenu::changedFilesTitle(qint64 count)
{
    return tr("Update %1 Changed File%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QAction* KnowledgeLibraryActionsMenu::action(const QString& text) const
{
    const QList<QAction*> all = findChildren<QAction*>();
    for (QAction* candidate : all) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

void KnowledgeLibraryActionsMenu::start(std::function<QCoro::Task<>(CancelToken)> operation)
{
    if (m_viewModel)
        m_viewModel->startOperation(std::move(operation));
}

void KnowledgeLibraryActionsMenu::rebuild()
{
    clear();
    // Submenus and groups of the last opening go with it.
    qDeleteAll(findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    if (!m_viewModel)
        return;
    const std::optional<QString> folder = m_viewModel->selectedSlug();
    const bool busy = folder && m_viewModel->jobs()->isFolderDigestRunning(*folder);
    if (const std::optional<KnowledgeSourceRow> row = m_viewModel->selectedSourceRow())
        addDocumentSection(*row, folder, busy);
    if (folder)
        addFolderSection(*folder, busy);
}

void KnowledgeLibraryActionsMenu::addDocumentSection(const KnowledgeSourceRow& row, const std::optional<QString>& folder,
                                                     bool busy)
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    QAction* open = addAction(KnowledgeDefaultApplication::openTitle(row.localPath), this, [model] {
        if (!model)
            return;
        const std::optional<KnowledgeSourceRow> current = model->selectedSourceRow();
        if (!current) {
            model->setStatusMessage(tr("This document has no file on disk to open."));
            return;
        }
        model->openOriginalInDefaultApp(*current);
    });
    open->setEnabled(model->maintenance()->liveDocumentFileURL().has_value());
    QAction* copy = addAction(tr("Save a Copy…"), this,
                              [this, model] { start([model](CancelToken token) { return model->maintenance()->saveCopyOfSelectedDocument(token); }); });
    copy->setEnabled(model->maintenance()->hasExportableFile());
    const QString folderSlug = folder.value_or(QString());
    addAction(tr("Rename…"), this, [this, row, folderSlug] { emit renameDocumentRequested(row, folderSlug); });
    QAction* cleanUp = addAction(tr("Clean Up Text…"), this, [model] {
        // Another change of the shown document waits for the unsaved-edit question.
        if (model)
            model->reader()->startGuardedChange(
                [model](CancelToken token) { return model->maintenance()->runAutomaticCleanup(token); });
    });
    cleanUp->setEnabled(!model->reader()->mainModelCleanupInProgress() && !model->reader()->sourceEditing());
    if (folder) {
        QMenu* moveTo = addMenu(tr("Move To"));
        moveTo->setEnabled(!busy);
        for (const KnowledgeCorpusRow& target : model->corpora()) {
            if (target.slug == *folder)
                continue;
            const QString from = *folder;
            const QString to = target.slug;
            const QString document = row.slug;
            moveTo->addAction(target.label, this, [this, model, from, to, document] {
                start([model, from, to, document](CancelToken token) { return model->moveSource(token, from, document, to); });
            });
        }
    }
    QAction* remove = addAction(tr("Remove from Library…"), this,
                                [this, row, folderSlug] { emit removeDocumentRequested(row, folderSlug); });
    remove->setEnabled(!busy);
    addSeparator();
}

void KnowledgeLibraryActionsMenu::addFolderSection(const QString& folder, bool busy)
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    const KnowledgeCorpusRow* row = nullptr;
    for (const KnowledgeCorpusRow& candidate : model->corpora()) {
        if (candidate.slug == folder) {
            row = &candidate;
            break;
        }
    }
    const qint64 stale = row ? row->staleCount : 0;
    if (stale >= 1) {
        addAction(changedFilesTitle(stale), this,
                  [this, model] { start([model](CancelToken token) { return model->reimportFolder(token, true, false); }); });
    }
    addAction(tr("Show Graph"), this, &KnowledgeLibraryActionsMenu::showGraphRequested);
    addAction(tr("Explore Connections…"), this, &KnowledgeLibraryActionsMenu::exploreConnectionsRequested);

    QMenu* sort = addMenu(tr("Sort By"));
    sort->setToolTip(tr("Sort documents"));
    auto* modes = new QActionGroup(this);
    for (KnowledgeCatalogSourceSortMode mode : KnowledgeCatalogSourceSortModes::allCases()) {
        QAction* choice = sort->addAction(KnowledgeLibraryViewModel::sortModeLabel(mode), this, [model, mode, folder] {
            if (!model)
                return;
            if (folder.trimmed().isEmpty())
                model->setCatalogSourceSortMode(mode);
            else
                model->setCatalogSortMode(mode, folder);
        });
        choice->setCheckable(true);
        choice->setChecked(model->catalogSourceSortMode() == mode);
        modes->addAction(choice);
    }
    addSeparator();

    QMenu* maintenance = addMenu(tr("Maintenance"));
    if (model->jobs()->selectedFolderIsResumable()) {
        maintenance->addAction(tr("Continue Import"), this,
                               [this, model] { start([model](CancelToken token) { return model->jobs()->resumeFolder(token); }); });
    }
    const KnowledgeFolderPhase phase = row ? model->jobs()->folderPhase(*row) : KnowledgeFolderPhase::unknown;
    if (phase != KnowledgeFolderPhase::preparingSearch && phase != KnowledgeFolderPhase::needsReconcile
        && phase != KnowledgeFolderPhase::unknown)
        maintenance->addAction(tr("Re-import Folder…"), this, &KnowledgeLibraryActionsMenu::reimportFolderRequested);
    maintenance->addAction(tr("Regenerate Summaries…"), this,
                           [this, model] { start([model](CancelToken token) { return model->maintenance()->upgradeSummaries(token); }); });
    maintenance->addAction(tr("Rebuild Connections"), this,
                           [this, model] { start([model](CancelToken token) { return model->maintenance()->rebuildConnections(token); }); });
    maintenance->addAction(tr("Rebuild Graph"), this, [this, model] {
        start([model](CancelToken token) {
            return model->graph()->refreshGraphSuggestions(token, tr("Rebuilding graph…"), tr("Graph rebuild failed."));
        });
    });
    maintenance->addAction(tr("Keep Copies of Originals"), this,
                           [this, model] { start([model](CancelToken token) { return model->maintenance()->setStoreOriginals(token); }); });

    addAction(tr("Export Notes…"), this,
              [this, model] { start([model](CancelToken token) { return model->maintenance()->exportLibraryArchive(token, {}); }); });
    addAction(tr("Show Notes in File Manager"), this, [model, folder] {
        if (model)
            model->maintenance()->showCompiledNotesInFinder(folder);
    });
    addSeparator();
    addAction(tr("Rename Folder…"), this, [model, folder] {
        if (!model)
            return;
        model->maintenance()->setRenameFolderDraft(model->folderLabel(folder));
        model->maintenance()->setFolderSlugPendingRename(folder);
    });
    QAction* removeFolder = addAction(tr("Remove Folder…"), this, [model, folder] {
        if (model)
            model->maintenance()->setCorpusSlugPendingRemoval(folder);
    });
    removeFolder->setEnabled(!busy);
}
