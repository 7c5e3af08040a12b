#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"
#include "window/ContentViewActionHooks.h"
#include "window/ConversationFolder.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The main window's name sheets and what they send: "Rename Tab", "New Folder", "Rename Folder"
// and the folder delete confirmation. Each sheet's field is bound to a text kept here; the
// window applies a successful change to its copy of the conversation store.
class ConversationNameSheets : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        // The window's one dialog at a time, task list and status line; the sheets' answers go to
        // the dialog host, so a newer dialog drops them.
        ContentViewActionHooks hooks;
        std::function<std::optional<BackendConnection>()> connection;
        // The dialog shown now.
        std::function<QWidget*()> presentedDialog;
        // A folder change the backend refused: its message, surfaced with the window's other errors.
        std::function<void(const QString& message)> reportFolderError;
        // Surfaces the window's stored errors (none after a success).
        std::function<void()> reportErrors;
        // The window's copy of the store after a change the backend accepted.
        std::function<void(const QString& threadID, const QString& title)> applyRename;
        std::function<QCoro::Task<>(ConversationFolder folder)> applyCreatedFolder;
        std::function<QCoro::Task<>(CancelToken token)> reloadList;
    };

    explicit ConversationNameSheets(Context context, QObject* parent = nullptr);
    ~ConversationNameSheets() override;

    // Rename Tab: the sheet with the title; confirming commits the text.
    void beginRename(const QString& threadID, const QString& title);
    // Sends the trimmed rename text (a blank one sends nothing); a refusal keeps the old title.
    // A quit waits for the backend's answer.
    QCoro::Task<> commitRename(QString threadID);
    // A new title not stored yet, as a quit's question names it.
    static QString newTitleText(const QString& title);
    void presentCreateFolderSheet();
    // The folder goes first in the list, selected and expanded; a refusal keeps the sheet open.
    QCoro::Task<> createFolder();
    void presentRenameFolderSheet(const ConversationFolder& folder);
    QCoro::Task<> renameFolder(ConversationFolder folder);
    // Setting a folder opens the confirmation; confirming deletes it (its conversations stay, unfiled).
    void setFolderToDelete(const std::optional<ConversationFolder>& folder);
    QCoro::Task<> deleteFolder(ConversationFolder folder);

    const std::optional<QString>& editingConversationID() const { return m_editingConversationID; }
    bool isCreatingFolder() const { return m_isCreatingFolder; }
    // The texts the sheets' fields are bound to.
    QString& renameText() { return m_renameText; }
    QString& newFolderName() { return m_newFolderName; }
    QString& renameFolderName() { return m_renameFolderName; }

private:
    enum class Sheet { renameTab, newFolder, renameFolder };

    void showNameSheet(Sheet sheet);
    void showDeleteFolderConfirmation();
    // Accepts the shown sheet when it is the one with this name.
    void acceptPresentedSheet(const char* objectName);

    const Context m_context;
    const ConversationService m_service;
    std::optional<QString> m_editingConversationID;
    QString m_renameText;
    QString m_newFolderName;
    bool m_isCreatingFolder = false;
    std::optional<ConversationFolder> m_folderToRename;
    QString m_renameFolderName;
    std::optional<ConversationFolder> m_folderToDelete;
    // The new titles sent and not answered yet, which a quit waits for.
    QStringList m_titlesBeingSent;
    // The changes the sheets send run on this token; several may overlap.
    CancelToken m_token;
};
