#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "window/ContentViewActionHooks.h"
#include "window/ConversationService.h"
#include "window/sidebar/SidebarDropEnvironment.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BackendEndpoint;
class ConversationListModel;
class ConversationSelection;
class SidebarListState;

// The conversation list's own actions: pinning, archiving and filing conversations (one organise
// request after another, in the order asked), sharing and exporting one as Markdown after the
// device owner agreed, and what a drop in the sidebar reads and stores (orders, filing).
class ConversationListActions : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        SidebarListState* sidebar = nullptr; // the drop target row
        BackendEndpointRef endpoint;
        ContentViewActionHooks hooks;
        // The tracked list load and its end.
        std::function<QCoro::Task<>(CancelToken)> reloadList;
        // A failed change's text, shown once on the status line (organise, folder order).
        std::function<void(const QString& message)> reportActionError;
        std::function<void(const QString& message)> reportFolderError;
    };

    explicit ConversationListActions(Context context, QObject* parent = nullptr);
    ~ConversationListActions() override;

    // Makes a conversation and selects it at the top of the list; a refusal is only logged.
    QCoro::Task<> createConversation(CancelToken token);

    QCoro::Task<> togglePinned(Conversation conversation);
    QCoro::Task<> toggleArchived(Conversation conversation);
    // The folder id "" unfiles.
    QCoro::Task<> moveConversationToFolder(QString threadID, QString folderID);
    QCoro::Task<> shareConversation(QString threadID);
    QCoro::Task<> exportConversationMarkdown(QString threadID);

    // Files the conversation (none unfiles), then reloads the list.
    QCoro::Task<> organizeConversationIntoFolder(QString threadID, std::optional<QString> folderID);
    // Stores the folders' order as the sidebar shows them.
    QCoro::Task<> persistFolderOrder();
    // Starts storing the list's order; its outcome is not shown.
    void persistConversationOrder();
    // A fresh view of the sidebar state for one drop.
    SidebarDropEnvironment makeDropEnvironment();

    // Asks the device owner before a share or export (the export session when unset); tests
    // replace it.
    std::function<QCoro::Task<bool>(QString reason)> authenticateDeviceOwner;
    // Saves an export where the user chooses (a save panel over the window when unset); tests
    // replace it.
    std::function<void(QString title, QString markdown)> saveMarkdownWithPanel;

signals:
    void organizeServed();

private:
    // Organise requests go out one after another, in the order they were asked.
    QCoro::Task<> organizeInOrder(QString threadID, std::optional<QString> folderID, std::optional<bool> pinned,
                                  std::optional<bool> archived);
    QCoro::Task<> exportForSharing(QString threadID, QString reason, bool share);
    QCoro::Task<bool> authenticate(QString reason);
    void saveMarkdown(const QString& title, const QString& markdown);

    Context m_context;
    const ConversationService m_service;
    QHash<QString, bool> m_pendingPinned;   // the value the newest pin click asked for
    QHash<QString, bool> m_pendingArchived; // likewise for archive
    quint64 m_organizeTickets = 0;
    quint64 m_organizeServed = 0;
    CancelToken m_token; // cancelled with this object
};
