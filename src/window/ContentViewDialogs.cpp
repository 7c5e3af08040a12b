#include "window/ContentView.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/TrustSeverity.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationNameSheet.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

enum ContentViewNameSheetKind { contentViewRenameTabSheet = 0, contentViewNewFolderSheet = 1, contentViewRenameFolderSheet = 2 };

const char* contentViewNameSheetObjectName(int which)
{
    switch (which) {
    case contentViewRenameTabSheet:
        return "renameTabSheet";
    case contentViewNewFolderSheet:
        return "newFolderSheet";
    default:
        return "renameFolderSheet";
    }
}

} // namespace

void ContentView::presentDialog(QWidget* dialog)
{
    // One sheet or alert at a time: a new one replaces the one shown, whose answers no longer
    // count (they would clear the new one's state).
    if (m_presentedDialog && m_presentedDialog != dialog) {
        m_presentedDialog->disconnect(this);
        m_presentedDialog->close();
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_presentedDialog = dialog;
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->open();
    else
        dialog->show();
    // The modal flag follows the sheet in and out.
    connect(dialog, &QObject::destroyed, this, &ContentView::scheduleModalPresentedUpdate);
    updateModalPresented();
    emit dialogPresented(dialog);
}

void ContentView::dismissPresentedDialog(const QString& objectName)
{
    if (!m_presentedDialog || m_presentedDialog->objectName() != objectName)
        return;
    m_presentedDialog->disconnect(this);
    m_presentedDialog->close();
}

void ContentView::reportErrorFields()
{
    for (std::optional<QString>* field : {&m_folderCreationError, &m_conversationActionError, &m_branchCreationError}) {
        if (field->has_value() && !(*field)->isEmpty())
            showInlineStatus(**field, TrustSeverity::warn);
        field->reset();
    }
}

void ContentView::showNameSheet(int which)
{
    ConversationNameSheet* sheet = nullptr;
    switch (which) {
    case contentViewRenameTabSheet:
        sheet = new ConversationNameSheet(tr("Rename Tab"), tr("Title"), tr("Rename"), 300, false, m_renameText, this);
        connect(sheet, &ConversationNameSheet::textEdited, this, [this](const QString& text) { m_renameText = text; });
        connect(sheet, &ConversationNameSheet::cancelled, this, [this] { m_editingConversationID.reset(); });
        connect(sheet, &ConversationNameSheet::confirmed, this, [this, sheet] {
            if (!m_editingConversationID)
                return; // nothing is being renamed: the sheet stays
            const QString threadID = *m_editingConversationID;
            launchThreadTask([this, threadID](CancelToken) { return commitRename(threadID); });
            sheet->done(QDialog::Accepted);
        });
        break;
    case contentViewNewFolderSheet:
        sheet = new ConversationNameSheet(tr("New Folder"), tr("Folder name"), tr("Create"), 320, true, m_newFolderName,
                                          this);
        connect(sheet, &ConversationNameSheet::textEdited, this, [this](const QString& text) { m_newFolderName = text; });
        connect(sheet, &ConversationNameSheet::cancelled, this, [this] { m_newFolderName.clear(); });
        connect(sheet, &ConversationNameSheet::confirmed, this,
                [this] { launchThreadTask([this](CancelToken) { return createFolder(); }); });
        break;
    default:
        sheet = new ConversationNameSheet(tr("Rename Folder"), tr("Folder name"), tr("Rename"), 320, true,
                                          m_renameFolderName, this);
        connect(sheet, &ConversationNameSheet::textEdited, this, [this](const QString& text) { m_renameFolderName = text; });
        connect(sheet, &ConversationNameSheet::cancelled, this, [this] {
            m_folderToRename.reset();
            m_renameFolderName.clear();
        });
        connect(sheet, &ConversationNameSheet::confirmed, this, [this] {
            if (!m_folderToRename)
                return;
            const ConversationFolder folder = *m_folderToRename;
            launchThreadTask([this, folder](CancelToken) { return renameFolder(folder); });
        });
        break;
    }
    sheet->setObjectName(contentViewNameSheetObjectName(which));
    presentDialog(sheet);
}

// MARK: Rename Tab

void ContentView::beginRename(const QString& threadID, const QString& title)
{
    m_renameText = title;
    m_editingConversationID = threadID;
    showNameSheet(contentViewRenameTabSheet);
}

QCoro::Task<> ContentView::commitRename(QString threadID)
{
    m_editingConversationID.reset();
    if (m_presentedDialog && m_presentedDialog->objectName() == QLatin1String("renameTabSheet"))
        qobject_cast<QDialog*>(m_presentedDialog.data())->done(QDialog::Accepted);
    const QString title = m_renameText.trimmed();
    if (title.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        QCoro::Task<bool> renaming = m_conversationService.renameConversation(m_viewToken, *backend, threadID, title);
        const bool renamed = co_await m_viewToken.task(std::move(renaming));
        // A refused rename keeps the old title.
        if (!renamed) {
            qCWarning(lcContentView) << "Rename refused for" << Log::privateValue(threadID);
            showInlineStatus(tr("Could not rename the conversation."), TrustSeverity::warn);
            co_return;
        }
        for (qsizetype i = 0; i < conversations().size(); ++i) {
            if (conversations().at(i).threadID == threadID) {
                QList<Conversation> renamedList = conversations();
                renamedList[i].title = title;
                m_list->setConversations(renamedList);
                m_selection->retitle(threadID, title);
                m_list->showInSidebar();
                break;
            }
        }
        m_tabs->retitleBranch(threadID, title);
    } catch (const TaskCancelled&) {
    }
}

// MARK: folders

void ContentView::presentCreateFolderSheet()
{
    showNameSheet(contentViewNewFolderSheet);
}

QCoro::Task<> ContentView::createFolder()
{
    const QString name = m_newFolderName.trimmed();
    if (name.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend || m_isCreatingFolder)
        co_return;
    m_isCreatingFolder = true;
    try {
        QCoro::Task<ConversationServiceResult<ConversationFolder>> creating =
            m_conversationService.createFolder(m_viewToken, *backend, name);
        const ConversationServiceResult<ConversationFolder> created = co_await m_viewToken.task(std::move(creating));
        if (!created.ok()) {
            m_folderCreationError = created.error.message;
            m_isCreatingFolder = false;
            reportErrorFields();
            co_return; // the sheet stays open with the typed name
        }
        const ConversationFolder folder = *created.value;
        m_list->placeFolderAtTop(folder);
        m_sidebarState->setSelectedFolderID(folder.id);
        QSet<QString> expanded = m_sidebarState->expandedFolderIDs();
        expanded.insert(folder.id);
        m_list->setExpandedFolderIDs(expanded);
        m_sidebarState->setExpandedFolderIDs(expanded);
        persistExpandedFolderIDs(expanded);
        m_list->showInSidebar();
        QCoro::Task<> ordering = m_listActions->persistFolderOrder();
        co_await m_viewToken.task(std::move(ordering));
        m_newFolderName.clear();
        if (m_presentedDialog && m_presentedDialog->objectName() == QLatin1String("newFolderSheet"))
            qobject_cast<QDialog*>(m_presentedDialog.data())->done(QDialog::Accepted);
        m_isCreatingFolder = false;
        reportErrorFields();
    } catch (const TaskCancelled&) {
    }
}

void ContentView::presentRenameFolderSheet(const ConversationFolder& folder)
{
    m_folderToRename = folder;
    m_renameFolderName = folder.name;
    showNameSheet(contentViewRenameFolderSheet);
}

QCoro::Task<> ContentView::renameFolder(ConversationFolder folder)
{
    const QString name = m_renameFolderName.trimmed();
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend || name.isEmpty())
        co_return;
    try {
        QCoro::Task<ConversationServiceResult<ConversationFolder>> renaming =
            m_conversationService.renameFolder(m_viewToken, *backend, folder.id, name);
        const ConversationServiceResult<ConversationFolder> renamed = co_await m_viewToken.task(std::move(renaming));
        if (!renamed.ok()) {
            m_folderCreationError = renamed.error.message;
            reportErrorFields();
            co_return; // the sheet stays open with its text
        }
        m_folderToRename.reset();
        m_renameFolderName.clear();
        if (m_presentedDialog && m_presentedDialog->objectName() == QLatin1String("renameFolderSheet"))
            qobject_cast<QDialog*>(m_presentedDialog.data())->done(QDialog::Accepted);
        QCoro::Task<> reloading = m_listLoader->reload(m_viewToken);
        co_await m_viewToken.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

void ContentView::setFolderToDelete(const std::optional<ConversationFolder>& folder)
{
    m_folderToDelete = folder;
    if (folder)
        showDeleteFolderConfirmation();
}

void ContentView::showDeleteFolderConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete Folder"),
                                tr("Delete this folder? Conversations inside it will be moved to Unfiled."),
                                QMessageBox::NoButton, this);
    box->setObjectName("deleteFolderConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const std::optional<ConversationFolder> folder = m_folderToDelete;
        m_folderToDelete.reset();
        if (box->clickedButton() != remove || !folder)
            return;
        const ConversationFolder chosen = *folder;
        launchThreadTask([this, chosen](CancelToken) { return deleteFolder(chosen); });
    });
    presentDialog(box);
}

QCoro::Task<> ContentView::deleteFolder(ConversationFolder folder)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        QCoro::Task<ConversationServiceFailure> deleting = m_conversationService.deleteFolder(m_viewToken, *backend, folder.id);
        const ConversationServiceFailure failure = co_await m_viewToken.task(std::move(deleting));
        if (failure) {
            m_folderCreationError = failure->message;
            reportErrorFields();
            co_return;
        }
        QCoro::Task<> reloading = m_listLoader->reload(m_viewToken);
        co_await m_viewToken.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}
