#pragma once

#include "app/BackendEndpointRef.h"
#include "app/MainWorkspaceMode.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class BackendEndpoint;
class ConversationListActions;
class ConversationListModel;
class ConversationNameSheets;
class ConversationSelection;
class ConversationTrash;
class QWidget;
class SidebarColumnView;
class SidebarConversationListView;
class SidebarListState;
class SidebarModeRail;

// The window's sidebar: the mode rail, the sidebar column with the conversation list in its chat
// column, and the list's row actions bound to the parts that carry them out.
class ConversationSidebar : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QWidget* host = nullptr; // parent of the rail and the column
        SidebarListState* state = nullptr;
        ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        ConversationListActions* listActions = nullptr;
        ConversationTrash* trash = nullptr;
        ConversationNameSheets* nameSheets = nullptr;
        BackendEndpointRef endpoint;
        std::function<void(MainWorkspaceMode)> setWorkspaceMode;
        std::function<void()> newConversation;
        // Starts an action nobody waits for.
        std::function<void(std::function<QCoro::Task<>(CancelToken)> body)> launch;
    };

    explicit ConversationSidebar(Context context, QObject* parent = nullptr);

    SidebarModeRail* modeRail() const { return m_modeRail; }
    SidebarColumnView* column() const { return m_column; }
    SidebarConversationListView* conversationList() const { return m_conversationList; }

private:
    void wireListActions();
    // What Return in a row's title field does: ends the rename and sends the text.
    void submitRename(const QString& threadID);
    // A row's field holds a title other than the conversation's, not sent yet.
    bool hasUnsubmittedRename() const;

    const Context m_context;
    SidebarModeRail* m_modeRail = nullptr;
    SidebarColumnView* m_column = nullptr;
    SidebarConversationListView* m_conversationList = nullptr;
};
