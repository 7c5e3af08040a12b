#include "window/ConversationExportCommands.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/PythonBackend.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Log.h"
#include "window/ConversationService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QString kConversationExportFallback = QStringLiteral("Could not export the conversation.");

QString conversationExportPath(const QString& threadID)
{
    return QStringLiteral("conversations/") + pathIDOrInvalid(threadID) + QStringLiteral("/export");
}

} // namespace

ConversationExportCommands::ConversationExportCommands(DataCommandPrompter* prompter, QObject* parent)
    : QObject(parent)
    , m_prompter(prompter)
{
}

DataCommandPrompter& ConversationExportCommands::ask() const
{
    if (!m_prompter)
        throw TaskCancelled{};
    return *m_prompter;
}

void ConversationExportCommands::launch(Command command, AppState* state)
{
    QPointer<AppState> target = state;
    BackendEndpointRef backend;
    if (state && state->backend)
        backend = endpointOf(state->backend);
    m_tasks.launch([this, command, target, backend](CancelToken token) { return (this->*command)(token, target, backend); });
}

std::optional<QString> ConversationExportCommands::markdownDocument(const QJsonObject& exportDocument)
{
    const QJsonValue title = exportDocument.value(QLatin1String("title"));
    const QJsonValue messagesValue = exportDocument.value(QLatin1String("messages"));
    if (!title.isString() || !messagesValue.isArray())
        return std::nullopt;
    const QJsonArray messages = messagesValue.toArray();
    qsizetype size = title.toString().size() + 4;
    for (const QJsonValue& message : messages) {
        if (!message.isObject())
            return std::nullopt;
        size += 20 + message.toObject().value(QLatin1String("content")).toString().size();
    }
    static const QString userHeading = QStringLiteral("## User\n\n");
    static const QString assistantHeading = QStringLiteral("## Assistant\n\n");
    static const QString paragraphEnd = QStringLiteral("\n\n");
    QString document;
    document.reserve(size);
    document += QLatin1String("# ");
    document += title.toString();
    document += paragraphEnd;
    for (const QJsonValue& value : messages) {
        const QJsonObject message = value.toObject();
        const QJsonValue role = message.value(QLatin1String("role"));
        const bool fromUser = role.isString() && role.toString() == QLatin1String("user");
        document += fromUser ? userHeading : assistantHeading;
        const QJsonValue content = message.value(QLatin1String("content"));
        if (content.isString())
            document += content.toString();
        document += paragraphEnd;
    }
    return document;
}

QCoro::Task<> ConversationExportCommands::saveJSONExport(CancelToken token, BackendConnection connection, QString path,
                                                         QString defaultName, QString logName)
{
    const std::optional<QString> file
        = co_await token.task(ask().chooseSaveFile(token, defaultName, DataCommandPrompter::FileKind::Json));
    if (!file)
        co_return;
    const BackendReply reply = co_await token.task(DataCommandFrame::getBackend(token, connection, path));
    if (!reply.status) {
        qCCritical(lcMenuCommands).noquote() << logName + QStringLiteral(" failed:")
                                             << Log::privateValue(DataCommandFrame::transportFailureText(reply));
        co_return;
    }
    // An error body is no export: it is never saved as one.
    if (!reply.isSuccess()) {
        const QString text = DataCommandFrame::failureText(reply.jsonObject(), false, kConversationExportFallback);
        qCCritical(lcMenuCommands).noquote() << logName + QStringLiteral(" failed:") << Log::privateValue(text);
        co_await token.task(ask().showInfoAlert(token, exportFailedTitle, text));
        co_return;
    }
    const QByteArray body = reply.data.value_or(QByteArray());
    if (const std::optional<QString> failure = DataCommandFrame::writeOwnerOnlyFile(*file, body)) {
        qCCritical(lcMenuCommands).noquote() << logName + QStringLiteral(" failed:") << Log::privateValue(*failure);
        co_await token.task(ask().showInfoAlert(token, exportFailedTitle, *failure));
    }
}

QCoro::Task<> ConversationExportCommands::exportConversation(CancelToken token, QPointer<AppState> state,
                                                             BackendEndpointRef backend)
{
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Export conversation"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection || !state || state->selectedThreadID.isEmpty())
        co_return;
    const QString path = conversationExportPath(state->selectedThreadID);
    co_await token.task(saveJSONExport(token, *connection, path, conversationFileName, QStringLiteral("exportConversation")));
}

QCoro::Task<> ConversationExportCommands::exportAllConversations(CancelToken token, QPointer<AppState> state,
                                                                 BackendEndpointRef backend)
{
    Q_UNUSED(state);
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Export all conversations"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    co_await token.task(saveJSONExport(token, *connection, QStringLiteral("conversations/export/all"),
                                       allConversationsFileName, QStringLiteral("exportAllConversations")));
}

QCoro::Task<> ConversationExportCommands::exportConversationAsMarkdown(CancelToken token, QPointer<AppState> state,
                                                                       BackendEndpointRef backend)
{
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Export conversation as Markdown"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection || !state || state->selectedThreadID.isEmpty())
        co_return;
    const QString path = conversationExportPath(state->selectedThreadID);
    const BackendReply reply = co_await token.task(DataCommandFrame::getBackend(token, *connection, path));
    if (!reply.isSuccess())
        co_return;
    const std::optional<QString> document = markdownDocument(reply.jsonObject());
    if (!document)
        co_return;
    const std::optional<QString> file
        = co_await token.task(ask().chooseSaveFile(token, markdownFileName, DataCommandPrompter::FileKind::Markdown));
    if (!file)
        co_return;
    if (const std::optional<QString> failure = DataCommandFrame::writeOwnerOnlyFile(*file, document->toUtf8())) {
        qCCritical(lcMenuCommands) << "exportConversationAsMarkdown write failed:" << Log::privateValue(*failure);
        co_await token.task(ask().showInfoAlert(token, exportFailedTitle, *failure));
    }
}

QCoro::Task<> ConversationExportCommands::shareCurrentConversation(CancelToken token, QPointer<AppState> state,
                                                                   BackendEndpointRef backend)
{
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Share conversation"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection || !state || state->selectedThreadID.isEmpty())
        co_return;
    const QString threadID = state->selectedThreadID;
    const std::optional<ConversationMarkdownExport> exported
        = co_await token.task(ConversationService::exportMarkdown(token, *connection, threadID));
    if (!exported)
        co_return;
    ask().shareConversation(exported->title, exported->document);
}
