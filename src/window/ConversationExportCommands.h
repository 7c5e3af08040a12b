#pragma once

#include "app/BackendEndpointRef.h"
#include "window/DataCommandFrame.h"
#include "window/DataCommandPrompter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class BackendEndpoint;

// The File menu's conversation exports: the open conversation as the backend's JSON export or
// as Markdown, every conversation as one JSON file, and sharing the open one. Each asks for the
// device owner every time and ends silently without a backend or a conversation.
class ConversationExportCommands : public QObject
{
    Q_OBJECT
public:
    using Command = QCoro::Task<> (ConversationExportCommands::*)(CancelToken, QPointer<AppState>, BackendEndpointRef);

    explicit ConversationExportCommands(DataCommandPrompter* prompter, QObject* parent = nullptr);

    // Starts `command` for `state` and its backend; nothing waits for it.
    void launch(Command command, AppState* state);

    QCoro::Task<> exportConversation(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> exportConversationAsMarkdown(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> exportAllConversations(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> shareCurrentConversation(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);

    // The Markdown export of an export document: "# title", then per message "## User" (role
    // exactly "user") or "## Assistant" and its content, each followed by two line feeds.
    // Nothing unless "title" is a string and "messages" an array of objects.
    static std::optional<QString> markdownDocument(const QJsonObject& exportDocument);

    static inline const QString conversationFileName = QStringLiteral("conversation.json");
    static inline const QString markdownFileName = QStringLiteral("conversation.md");
    static inline const QString allConversationsFileName = QStringLiteral("all_conversations.json");
    static inline const QString exportFailedTitle = QStringLiteral("Export Failed");

    DataCommandTasks& tasks() { return m_tasks; }

private:
    // Fetches `path` and saves the body of a 2xx reply to a file the user picks.
    QCoro::Task<> saveJSONExport(CancelToken token, BackendConnection connection, QString path, QString defaultName,
                                 QString logName);
    DataCommandPrompter& ask() const;

    QPointer<DataCommandPrompter> m_prompter;
    DataCommandTasks m_tasks;
};
