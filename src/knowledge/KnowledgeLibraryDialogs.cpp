#include "knowledge/KnowledgeLibraryDialogs.h"

#include "knowledge/KnowledgeLibraryDialogTexts.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryTextAlert.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QLineEdit>
#include <QWidget>

using AlertRole = KnowledgeLibraryTextAlert::Role;

KnowledgeLibraryDialogs::KnowledgeLibraryDialogs(KnowledgeLibraryViewModel* viewModel, QWidget* host)
    : QObject(host)
    , m_viewModel(viewModel)
    , m_host(host)
{
}

KnowledgeLibraryTextAlert* KnowledgeLibraryDialogs::openAlert() const
{
    return m_open;
}

KnowledgeLibraryTextAlert* KnowledgeLibraryDialogs::present(KnowledgeLibraryTextAlert* alert)
{
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_open = alert;
    alert->open();
    return alert;
}

void KnowledgeLibraryDialogs::askRenameDocument(const KnowledgeSourceRow& row, const QString& folderSlug)
{
    auto* alert = new KnowledgeLibraryTextAlert(
        tr("Rename document"), KnowledgeLibraryDialogTexts::renameDocumentMessage(row.filename),
        {{tr("Save"), AlertRole::normal}, {tr("Reset to original"), AlertRole::destructive}, {tr("Cancel"), AlertRole::cancel}},
        m_host);
    QLineEdit* field = alert->addTextField(tr("Title"), row.filename);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, field, row, folderSlug, this](const QString& title) {
        if (!model || title == tr("Cancel"))
            return;
        const QString newTitle = title == tr("Save") ? field->text() : QString();
        const QString documentSlug = row.slug;
        model->startOperation([model, folderSlug, documentSlug, newTitle](CancelToken token) {
            return model->renameSource(token, folderSlug, documentSlug, newTitle);
        });
    });
    present(alert);
}

void KnowledgeLibraryDialogs::askRemoveDocument(const KnowledgeSourceRow& row, const QString& folderSlug)
{
    auto* alert = new KnowledgeLibraryTextAlert(KnowledgeLibraryDialogTexts::removeDocumentTitle(row.filename),
                                                tr("Kavo forgets what it read. The file on disk is not touched."),
                                                {{tr("Remove"), AlertRole::destructive}, {tr("Cancel"), AlertRole::cancel}},
                                                m_host);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, row, folderSlug, this](const QString& title) {
        if (!model || title != tr("Remove") || folderSlug.isEmpty())
            return;
        const QString documentSlug = row.slug;
        model->startOperation([model, folderSlug, documentSlug](CancelToken token) {
            return model->removeSource(token, folderSlug, documentSlug);
        });
    });
    present(alert);
}

void KnowledgeLibraryDialogs::askReimportFolder()
{
    std::optional<QString> label;
    if (m_viewModel && m_viewModel->selectedSlug())
        label = m_viewModel->folderLabel(m_viewModel->selectedSlug());
    auto* alert = new KnowledgeLibraryTextAlert(tr("Re-import this folder?"), KnowledgeLibraryDialogTexts::reimportMessage(label),
                                                {{tr("Re-import folder"), AlertRole::destructive}, {tr("Not now"), AlertRole::cancel}},
                                                m_host);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, this](const QString& title) {
        if (model && title == tr("Re-import folder"))
            model->startOperation([model](CancelToken token) { return model->reimportFolder(token, false, false); });
    });
    present(alert);
}

void KnowledgeLibraryDialogs::askBulkRemove(const QList<KnowledgeDocumentRef>& refs)
{
    if (refs.isEmpty())
        return;
    auto* alert = new KnowledgeLibraryTextAlert(KnowledgeLibraryDialogTexts::bulkRemoveTitle(refs),
                                                tr("Kavo forgets what it read. Files on disk are not touched."),
                                                {{tr("Remove"), AlertRole::destructive}, {tr("Cancel"), AlertRole::cancel}},
                                                m_host);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, refs, this](const QString& title) {
        if (model && title == tr("Remove"))
            model->startOperation([model, refs](CancelToken token) { return model->removeDocuments(token, refs); });
    });
    present(alert);
}

KnowledgeLibraryTextAlert* KnowledgeLibraryDialogs::presentFolderAlert(KnowledgeLibraryTextAlert* alert)
{
    // A question asked while this one was open comes up once it is gone.
    connect(alert, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, &KnowledgeLibraryDialogs::presentPendingFolderQuestion, Qt::QueuedConnection);
    });
    m_folderAlert = present(alert);
    return alert;
}

void KnowledgeLibraryDialogs::followFolderQuestions()
{
    if (!m_viewModel)
        return;
    connect(m_viewModel, &KnowledgeLibraryViewModel::folderManagementChanged, this,
            &KnowledgeLibraryDialogs::presentPendingFolderQuestion);
    presentPendingFolderQuestion();
}

void KnowledgeLibraryDialogs::presentPendingFolderQuestion()
{
    if (!m_viewModel || m_folderAlert)
        return;
    if (const std::optional<QString> slug = m_viewModel->maintenance()->corpusSlugPendingRemoval())
        askRemoveFolder(*slug);
    else if (m_viewModel->showNewFolderAlert())
        askNewFolder();
    else if (const std::optional<QString> renameSlug = m_viewModel->maintenance()->folderSlugPendingRename())
        askRenameFolder(*renameSlug);
}

void KnowledgeLibraryDialogs::askRemoveFolder(const QString& slug)
{
    std::optional<qint64> count = 0;
    for (const KnowledgeCorpusRow& row : m_viewModel->corpora()) {
        if (row.slug == slug) {
            count = row.sourceCount;
            break;
        }
    }
    auto* alert = new KnowledgeLibraryTextAlert(
        KnowledgeLibraryDialogTexts::removeFolderTitle(m_viewModel->folderLabel(slug)),
        KnowledgeLibraryDialogTexts::removeFolderMessage(count),
        {{tr("Cancel"), AlertRole::cancel}, {tr("Keep documents in Unfiled"), AlertRole::normal},
         {tr("Remove Folder"), AlertRole::destructive}},
        m_host);
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, this](const QString& title) {
        if (!model)
            return;
        const std::optional<QString> pending = model->maintenance()->corpusSlugPendingRemoval();
        model->maintenance()->setCorpusSlugPendingRemoval(std::nullopt);
        if (!pending || title == tr("Cancel"))
            return;
        emit removeFolderRequested(*pending, title == tr("Keep documents in Unfiled"));
    });
    // Closing in any way ends the question.
    connect(alert, &QDialog::finished, this, [model] {
        if (model)
            model->maintenance()->setCorpusSlugPendingRemoval(std::nullopt);
    });
    presentFolderAlert(alert);
}

void KnowledgeLibraryDialogs::askNewFolder()
{
    auto* alert = new KnowledgeLibraryTextAlert(tr("New Folder"),
                                                tr("Creates an empty folder in your Library. Files on disk are not moved."),
                                                {{tr("Create"), AlertRole::normal}, {tr("Cancel"), AlertRole::cancel}}, m_host);
    QLineEdit* field = alert->addTextField(tr("Name"), m_viewModel->newFolderName());
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(field, &QLineEdit::textEdited, this, [model](const QString& text) {
        if (model)
            model->setNewFolderName(text);
    });
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, this](const QString& title) {
        if (model && title == tr("Create"))
            emit createFolderRequested();
    });
    connect(alert, &QDialog::finished, this, [model] {
        if (model)
            model->setShowNewFolderAlert(false);
    });
    presentFolderAlert(alert);
}

void KnowledgeLibraryDialogs::askRenameFolder(const QString& slug)
{
    auto* alert = new KnowledgeLibraryTextAlert(tr("Rename Folder"), QString(),
                                                {{tr("Save"), AlertRole::normal}, {tr("Cancel"), AlertRole::cancel}}, m_host);
    QLineEdit* field = alert->addTextField(tr("Name"), m_viewModel->maintenance()->renameFolderDraft());
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    connect(field, &QLineEdit::textEdited, this, [model](const QString& text) {
        if (model)
            model->maintenance()->setRenameFolderDraft(text);
    });
    connect(alert, &KnowledgeLibraryTextAlert::chosen, this, [model, slug, this](const QString& title) {
        if (!model || title != tr("Save"))
            return;
        const QString pending = model->maintenance()->folderSlugPendingRename().value_or(slug);
        emit renameFolderRequested(pending, model->maintenance()->renameFolderDraft());
    });
    connect(alert, &QDialog::finished, this, [model] {
        if (model)
            model->maintenance()->setFolderSlugPendingRename(std::nullopt);
    });
    presentFolderAlert(alert);
}
