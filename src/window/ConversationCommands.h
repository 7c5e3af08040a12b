#pragma once

#include "window/DataCommandFrame.h"

#include <QObject>
#include <QString>

class AppState;

// The Edit menu's conversation commands and "Reveal Workspace": each acts on the given state
// hub (the focused main window's, else the application's) and does nothing when what it needs
// (chat, backend, callback) is missing.
class ConversationCommands : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The agent's last reply onto the clipboard as plain text; the clipboard is left alone
    // when there is none.
    void copyLastReply(AppState* state);
    void regenerateLastReply(AppState* state);
    void editLastMessage(AppState* state);
    // Asks the backend to summarize the selected conversation; the reply is not read.
    void summarizeConversation(AppState* state);
    // Find in the open note while the vault is shown, else in the conversation.
    void toggleFind(AppState* state);
    void searchAllConversations(AppState* state);
    void toggleHandsFreeVoice(AppState* state);
    // Shows the chat's workspace folder in the file manager.
    void revealWorkspaceInFinder();

    // The chat's workspace folder, trimmed; empty when none is set.
    static QString workspacePath();

    static inline const QString workspacePathKey = QStringLiteral("kavo_workspace_path_v1");

    DataCommandTasks& tasks() { return m_tasks; }

private:
    DataCommandTasks m_tasks;
};

// Whether tool activity shows as bubbles in the chat: the stored Bool under
// "kavo_show_tool_bubbles_in_chat", true when absent or not a Bool. Read afresh on every call.
bool showToolBubblesInChat();
