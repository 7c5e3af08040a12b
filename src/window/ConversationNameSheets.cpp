#include "window/ConversationNameSheets.h"

#include "app/PendingWrites.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationNameSheet.h"
#include "window/ConversationService.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

ConversationNameSheets::ConversationNameSheets(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // A quit waits for a new title until the backend has answered, and names it while it waits.
    PendingWrites::Writer renames;
    renames.isPending = [this] { return !m_titlesBeingSent.isEmpty(); };
    renames.describe = [this] {
        QStringList named;
        for (const QString& title : m_titlesBeingSent)
            named.append(newTitleText(title));
        return named;
    };
    renames.saysWhenDone = true;
    PendingWrites::shared().add(this, std::move(renames));
}

ConversationNameSheets::~ConversationNameSheets()
{
    m_token.cancel();
}

void ConversationNameSheets::acceptPresentedSheet(const char* objectName)
{
    QWidget* shown = m_context.presentedDialog();
    if (shown && shown->objectName() == QLatin1String(objectName))
        qobject_cast<QDialog*>(shown)->done(QDialog::Accepted);
}

void ConversationNameSheets::showNameSheet(Sheet which)
{
    QWidget* host = m_context.hooks.dialogHost;
    ConversationNameSheet* sheet = nullptr;
    const char* objectName = "renameFolderSheet";
    switch (which) {
    case Sheet::renameTab:
        objectName = "renameTabSheet";
        sheet = new ConversationNameSheet(tr("Rename Tab"), tr("Title"), tr("Rename"), 300, false, m_renameText, host);
        connect(sheet, &ConversationNameSheet::textEdited, host, [this](const QString& text) { m_renameText = text; });
        connect(sheet, &ConversationNameSheet::cancelled, host, [this] { m_editingConversationID.reset(); });
        connect(sheet, &ConversationNameSheet::confirmed, host, [this, sheet] {
            if (!m_editingConversationID)
                return; // nothing is being renamed: the sheet stays
            const QString threadID = *m_editingConversationID;
            m_context.hooks.launch([this, threadID](CancelToken) { return commitRename(threadID); });
            sheet->done(QDialog::Accepted);
        });
        break;
    case Sheet::newFolder:
        objectName = "newFolderSheet";
        sheet = new ConversationNameSheet(tr("New Folder"), tr("Folder name"), tr("Create"), 320, true, m_newFolderName,
                                          host);
        connect(sheet, &ConversationNameSheet::textEdited, host, [this](const QString& text) { m_newFolderName = text; });
        connect(sheet, &ConversationNameSheet::cancelled, host, [this] { m_newFolderName.clear(); });
        connect(sheet, &ConversationNameSheet::confirmed, host,
                [this] { m_context.hooks.launch([this](CancelToken) { return createFolder(); }); });
        break;
    case Sheet::renameFolder:
        sheet = new ConversationNameSheet(tr("Rename Folder"), tr("Folder name"), tr("Rename"), 320, true,
                                          m_renameFolderName, host);
        connect(sheet, &ConversationNameSheet::textEdited, host, [this](const QString& text) { m_renameFolderName = text; });
        connect(sheet, &ConversationNameSheet::cancelled, host, [this] {
            m_folderToRename.reset();
            m_renameFolderName.clear();
        });
        connect(sheet, &ConversationNameSheet::confirmed, host, [this] {
            if (!m_folderToRename)
                return;
            const ConversationFolder folder = *m_folderToRename;
            m_context.hooks.launch([this, folder](CancelToken) { return renameFolder(folder); });
        });
        break;
    }
    sheet->setObjectName(objectName);
    m_context.hooks.presentDialog(sheet);
}

// MARK: Rename Tab

QString ConversationNameSheets::newTitleText(const QString& title)
{
    return tr("the new title “%1”").arg(title);
}

void ConversationNameSheets::beginRename(const QString& threadID, const QString& title)
{
    m_renameText = title;
    m_editingConversationID = threadID;
    showNameSheet(Sheet::renameTab);
}

QCoro::Task<> ConversationNameSheets::commitRename(QString threadID)
{
    m_editingConversationID.reset();
    acceptPresentedSheet("renameTabSheet");
    const QString title = m_renameText.trimmed();
    if (title.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = m_context.connection();
    if (!backend)
        co_return;
    CancelToken token = m_token;
    m_titlesBeingSent.append(title);
    bool renamed = false;
    bool cancelled = false;
    try {
        QCoro::Task<bool> renaming = m_service.renameConversation(token, *backend, threadID, title);
        renamed = co_await token.task(std::move(renaming));
    } catch (const TaskCancelled&) {
        cancelled = true;
    }
    // Cancelled only as the sheets go: nothing of theirs is left to touch.
    if (cancelled)
        co_return;
    m_titlesBeingSent.removeOne(title);
    if (renamed) {
        m_context.applyRename(threadID, title);
    } else {
        // A refused rename keeps the old title.
        qCWarning(lcContentView) << "Rename refused for" << Log::privateValue(threadID);
        m_context.hooks.warn(tr("Could not rename the conversation."));
    }
    PendingWrites::shared().writerDone();
}

// MARK: folders

void ConversationNameSheets::presentCreateFolderSheet()
{
    showNameSheet(Sheet::newFolder);
}

QCoro::Task<> ConversationNameSheets::createFolder()
{
    const QString name = m_newFolderName.trimmed();
    if (name.isEmpty())
        co_return;
    const std::optional<BackendConnection> backend = m_context.connection();
    if (!backend || m_isCreatingFolder)
        co_return;
    m_isCreatingFolder = true;
    CancelToken token = m_token;
    try {
        QCoro::Task<ConversationServiceResult<ConversationFolder>> creating =
            m_service.createFolder(token, *backend, name);
        const ConversationServiceResult<ConversationFolder> created = co_await token.task(std::move(creating));
        if (!created.ok()) {
            m_isCreatingFolder = false;
            m_context.reportFolderError(created.error.message);
            co_return; // the sheet stays open with the typed name
        }
        QCoro::Task<> applying = m_context.applyCreatedFolder(*created.value);
        co_await token.task(std::move(applying));
        m_newFolderName.clear();
        acceptPresentedSheet("newFolderSheet");
        m_isCreatingFolder = false;
        m_context.reportErrors();
    } catch (const TaskCancelled&) {
    }
}

void ConversationNameSheets::presentRenameFolderSheet(const ConversationFolder& folder)
{
    m_folderToRename = folder;
    m_renameFolderName = folder.name;
    showNameSheet(Sheet::renameFolder);
}

QCoro::Task<> ConversationNameSheets::renameFolder(ConversationFolder folder)
{
    const QString name = m_renameFolderName.trimmed();
    const std::optional<BackendConnection> backend = m_context.connection();
    if (!backend || name.isEmpty())
        co_return;
    CancelToken token = m_token;
    try {
        QCoro::Task<ConversationServiceResult<ConversationFolder>> renaming =
            m_service.renameFolder(token, *backend, folder.id, name);
        const ConversationServiceResult<ConversationFolder> renamed = co_await token.task(std::move(renaming));
        if (!renamed.ok()) {
            m_context.reportFolderError(renamed.error.message);
            co_return; // the sheet stays open with its text
        }
        m_folderToRename.reset();
        m_renameFolderName.clear();
        acceptPresentedSheet("renameFolderSheet");
        QCoro::Task<> reloading = m_context.reloadList(token);
        co_await token.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

void ConversationNameSheets::setFolderToDelete(const std::optional<ConversationFolder>& folder)
{
    m_folderToDelete = folder;
    if (folder)
        showDeleteFolderConfirmation();
}

void ConversationNameSheets::showDeleteFolderConfirmation()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete Folder"),
                                tr("Delete this folder? Conversations inside it will be moved to Unfiled."),
                                QMessageBox::NoButton, m_context.hooks.dialogHost);
    box->setObjectName("deleteFolderConfirmation");
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QAbstractButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    connect(box, &QMessageBox::finished, m_context.hooks.dialogHost, [this, box, remove] {
        const std::optional<ConversationFolder> folder = m_folderToDelete;
        m_folderToDelete.reset();
        if (box->clickedButton() != remove || !folder)
            return;
        const ConversationFolder chosen = *folder;
        m_context.hooks.launch([this, chosen](CancelToken) { return deleteFolder(chosen); });
    });
    m_context.hooks.presentDialog(box);
}

QCoro::Task<> ConversationNameSheets::deleteFolder(ConversationFolder folder)
{
    const std::optional<BackendConnection> backend = m_context.connection();
    if (!backend)
        co_return;
    CancelToken token = m_token;
    try {
        QCoro::Task<ConversationServiceFailure> deleting = m_service.deleteFolder(token, *backend, folder.id);
        const ConversationServiceFailure failure = co_await token.task(std::move(deleting));
        if (failure) {
            m_context.reportFolderError(failure->message);
            co_return;
        }
        QCoro::Task<> reloading = m_context.reloadList(token);
        co_await token.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}
