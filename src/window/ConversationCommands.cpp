#include "window/ConversationCommands.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/FileReveal.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaType>
#include <QUrl>
#include <QVariant>

#include <chrono>

namespace {

ChatViewModel* conversationCommandsChat(AppState* state)
{
    return state ? qobject_cast<ChatViewModel*>(state->chatViewModel.data()) : nullptr;
}

} // namespace

void ConversationCommands::copyLastReply(AppState* state)
{
    ChatViewModel* chat = conversationCommandsChat(state);
    if (!chat)
        return;
    const std::optional<QString> text = chat->lastAgentReplyText();
    if (!text)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*text);
}

void ConversationCommands::regenerateLastReply(AppState* state)
{
    if (ChatViewModel* chat = conversationCommandsChat(state))
        chat->regenerate();
}

void ConversationCommands::editLastMessage(AppState* state)
{
    if (ChatViewModel* chat = conversationCommandsChat(state))
        chat->beginEditLastMessage();
}

void ConversationCommands::summarizeConversation(AppState* state)
{
    if (!state || state->selectedThreadID.isEmpty() || !state->backend)
        return;
    const BackendEndpointRef backend = endpointOf(state->backend);
    const QString path = QStringLiteral("conversations/") + pathIDOrInvalid(state->selectedThreadID) + QStringLiteral("/summarize");
    m_tasks.launch([backend, path](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
        if (!connection)
            co_return;
        BackendRequest request = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, path), "POST");
        request.timeout = std::chrono::seconds(30);
        const BackendReply ignored = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
        Q_UNUSED(ignored);
    });
}

void ConversationCommands::toggleFind(AppState* state)
{
    if (!state)
        return;
    if (state->workspaceModeIsVault)
        AppCommands::invoke(state->commands()->onToggleVaultFind);
    else
        AppCommands::invoke(state->commands()->onToggleSearch);
}

void ConversationCommands::searchAllConversations(AppState* state)
{
    if (state)
        AppCommands::invoke(state->commands()->onSearchAll);
}

void ConversationCommands::toggleHandsFreeVoice(AppState* state)
{
    if (state)
        AppCommands::invoke(state->commands()->onToggleVoice);
}

QString ConversationCommands::workspacePath()
{
    return UserDefaults::standard().stringValue(workspacePathKey).trimmed();
}

void ConversationCommands::revealWorkspaceInFinder()
{
    const QString path = workspacePath();
    if (path.isEmpty()) {
        qCCritical(lcMenuCommands) << "Reveal workspace invoked with empty workspace path";
        return;
    }
    if (!QFileInfo(path).isDir()) {
        qCCritical(lcMenuCommands).noquote()
            << QStringLiteral("Reveal workspace: path missing or not a directory (length %1)").arg(GraphemeText::count(path));
        return;
    }
    FileReveal::reveal(path);
}

bool showToolBubblesInChat()
{
    const QVariant stored = UserDefaults::standard().value(QStringLiteral("kavo_show_tool_bubbles_in_chat"));
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}
