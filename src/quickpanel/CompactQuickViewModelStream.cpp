#include "quickpanel/CompactQuickViewModel.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/EventStreamSlices.h"
#include "app/LoopbackEventStream.h"
#include "app/SseParser.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/ToolStatusText.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"
#include "quickpanel/QuickPanelTexts.h"
#include "quickpanel/QuickToolOutcome.h"
#include "results/DisplayWindowController.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QUuid>

#include <utility>

namespace {

// "Read as boolean": a JSON boolean, or the numbers 0 and 1.
std::optional<bool> quickEventFlag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1))
        return value.toDouble() == 1;
    return std::nullopt;
}

} // namespace

// ---- Connection ----------------------------------------------------------------------------

void CompactQuickViewModel::startQuickStream()
{
    if (m_streamTask.isRunning())
        return;
    m_streamTask.start([this](CancelToken token) { return runQuickStreamLoop(token); });
}

void CompactQuickViewModel::restartQuickStream()
{
    m_streamTask.cancel();
    startQuickStream();
    startActionTask([this](CancelToken token) { return loadQuickHistory(token); });
}

QCoro::Task<> CompactQuickViewModel::runQuickStreamLoop(CancelToken token)
{
    for (;;) {
        token.throwIfCancelled();
        const bool refused = co_await token.task(readQuickStreamOnce(token));
        // An early end waits too, so a backend that keeps closing the stream is never hammered.
        const std::chrono::milliseconds wait = refused ? m_timing.streamRefusedRetry : m_timing.streamRetry;
        co_await token.sleep(wait);
    }
}

// One connection; true when the backend refused it with a status (the longer wait follows).
QCoro::Task<bool> CompactQuickViewModel::readQuickStreamOnce(CancelToken token)
{
    const std::optional<BackendConnection> connection = currentConnection();
    if (!m_backend || !connection) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        co_return false;
    }
    const QUrl path = loopbackNormalizedURL(appendingPathSegments(connection->baseURL, QStringLiteral("chat/stream")));
    const QUrl url = withQueryItems(path, {{QStringLiteral("thread_id"), currentQuickThreadID()}});
    if (!url.isValid()) {
        setConnectionStatus(QStringLiteral("Invalid backend URL"));
        co_return false;
    }
    QNetworkRequest request = makeEventStreamRequest(url, endpointAuthToken(m_backend), connection->baseURL);
    request.setRawHeader("Accept", "text/event-stream");

    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    SseParser parser;
    QStringList payloads; // kept from read to read
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            const int code = status.toInt();
            if (code < 200 || code > 299) {
                if (code == 401 || code == 403)
                    setConnectionStatus(QStringLiteral("Auth failed (stream)"));
                else if (code >= 500 && code <= 599)
                    setConnectionStatus(QStringLiteral("Backend error (stream)"));
                else
                    setConnectionStatus(QuickPanelTexts::reconnecting);
                co_return true;
            }
            setConnectionStatus(QString());
            // A send taken before this stream was there (a new thread's stream starts with its
            // send) was confirmed to nobody: the history, read now, holds it.
            if (m_awaitingSendComposerClear)
                startActionTask([this](CancelToken historyToken) { return loadQuickHistory(historyToken); });
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            // Each "data: <json>" text, decoded once from its bytes.
            readEventStreamDataLines(*reply, wake, parser, payloads);
            for (const QString& payload : std::as_const(payloads)) {
                token.throwIfCancelled();
                handleQuickStreamEvent(payload);
            }
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (!statusChecked || (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::RemoteHostClosedError))
        setConnectionStatus(QuickPanelTexts::reconnecting);
    co_return false;
}

// ---- Events ----------------------------------------------------------------------------------

void CompactQuickViewModel::handleQuickStreamEvent(const QString& payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();
    const QJsonValue typeValue = event.value(QStringLiteral("type"));
    if (!typeValue.isString())
        return;
    const QString type = typeValue.toString();
    if (type == QLatin1String("message_add"))
        applyMessageAdd(event);
    else if (type == QLatin1String("chunk"))
        applyChunk(event);
    else if (type == QLatin1String("message_update"))
        applyMessageUpdate(event);
    else if (type == QLatin1String("tool_start"))
        applyToolStart(event);
    else if (type == QLatin1String("tool_result"))
        applyToolResult(event);
    else if (type == QLatin1String("status"))
        applyStatus(event);
    else if (type == QLatin1String("send_error")) {
        QString message = stringMember(event, QStringLiteral("message")).trimmed();
        if (message.isEmpty())
            message = QuickPanelTexts::threadBusy;
        m_connectionStatus = message;
        restoreComposerAfterFailedSend();
        // The backend failed the running reply (it could not store it on a full disk, say): what
        // showed is handed over at the next history read, marked cut off, as after a crash.
        if (m_agentRunActive)
            keepCutOffReply();
    } else if (type == QLatin1String("send_button"))
        applySendButton(event);
    else if (type == QLatin1String("thinking_show")) {
        m_agentRunActive = true;
        m_ignoreChunks = false;
        if (m_activityStatus.isEmpty())
            m_activityStatus = QuickPanelTexts::thinking;
        bumpAutoScroll();
        touch();
    } else if (type == QLatin1String("messages_reload"))
        startActionTask([this](CancelToken token) { return loadQuickHistory(token); });
    else if (type == QLatin1String("display_window"))
        applyDisplayWindow(event);
    else if (type == QLatin1String("web_unlock_status"))
        applyWebUnlockStatus(event);
}

void CompactQuickViewModel::applyMessageAdd(const QJsonObject& event)
{
    touchQuickLastContact();
    organizeQuickThreadIfNeeded();
    const QString text = stringMember(event, QStringLiteral("text"));
    const bool isUser = quickEventFlag(event.value(QStringLiteral("is_user"))).value_or(false);
    const QList<ChatFileAttachment> files = parseFileAttachments(event);
    const QList<QUrl> images = parseImageURLs(event);
    const QString bubble = stringMember(event, QStringLiteral("bubble_type"));
    QuickPanelMessage::BubbleType type = QuickPanelMessage::BubbleType::normal;
    if (bubble == QLatin1String("error"))
        type = QuickPanelMessage::BubbleType::error;
    else if (bubble == QLatin1String("tool"))
        type = QuickPanelMessage::BubbleType::tool;
    m_ignoreChunks = false;

    if (isUser) {
        if (m_awaitingSendComposerClear)
            clearComposerAfterConfirmedSend();
        if (!m_messages.isEmpty()) {
            const QuickPanelMessage& last = m_messages.last();
            if (last.isUser && last.text == text && last.imageURLs == images && last.fileAttachments == files) {
                touch();
                return;
            }
        }
    } else if (type == QuickPanelMessage::BubbleType::normal && text.isEmpty()) {
        // A short placeholder is reused for the new reply, but only while it is still open:
        // a finished reply is never emptied.
        if (!m_messages.isEmpty() && m_messages.last().isAgentText() && m_messages.last().isStreaming
            && m_messages.last().text.trimmed().size() < 40) {
            m_messages.last().text.clear();
        } else {
            QuickPanelMessage placeholder;
            placeholder.isStreaming = true;
            m_messages.append(placeholder);
        }
        bumpAutoScroll();
        touch();
        return;
    }
    const bool worthAdding = !text.trimmed().isEmpty() || (!isUser && type != QuickPanelMessage::BubbleType::normal)
                             || (isUser && (!files.isEmpty() || !images.isEmpty()));
    if (worthAdding) {
        QuickPanelMessage message;
        message.isUser = isUser;
        message.text = text;
        message.bubbleType = type;
        message.isStreaming = !isUser;
        message.fileAttachments = files;
        message.imageURLs = images;
        m_messages.append(message);
        bumpAutoScroll();
    }
    touch();
}

void CompactQuickViewModel::applyChunk(const QJsonObject& event)
{
    touchQuickLastContact();
    if (m_ignoreChunks)
        return;
    appendAgentChunk(stringMember(event, QStringLiteral("text")));
}

void CompactQuickViewModel::appendAgentChunk(const QString& text)
{
    if (text.isEmpty())
        return;
    const std::optional<qsizetype> index = lastAgentTextIndex();
    if (index && (m_messages[*index].isStreaming || m_messages[*index].text.trimmed().isEmpty())) {
        m_messages[*index].text += text;
        m_messages[*index].isStreaming = true;
    } else {
        QuickPanelMessage bubble;
        bubble.text = text;
        bubble.isStreaming = true;
        m_messages.append(bubble);
    }
    bumpAutoScroll();
    touch();
}

void CompactQuickViewModel::applyMessageUpdate(const QJsonObject& event)
{
    touchQuickLastContact();
    organizeQuickThreadIfNeeded();
    const QString text = stringMember(event, QStringLiteral("text"));
    std::optional<qsizetype> index = lastStreamingAgentTextIndex();
    if (!index)
        index = lastAgentTextIndex();
    if (index) {
        m_messages[*index].text = text;
        m_messages[*index].isStreaming = false;
        bumpAutoScroll();
    } else if (!text.isEmpty()) {
        QuickPanelMessage bubble;
        bubble.text = text;
        m_messages.append(bubble);
        bumpAutoScroll();
    }
    if (text.trimmed().isEmpty())
        removeBlankAgentMessages();
    touch();
}

void CompactQuickViewModel::applyToolStart(const QJsonObject& event)
{
    touchQuickLastContact();
    organizeQuickThreadIfNeeded();
    removeBlankAgentMessages();
    if (const std::optional<qsizetype> index = lastAgentTextIndex())
        m_messages[*index].isStreaming = false;
    const QString name = stringMember(event, QStringLiteral("tool_name"), QStringLiteral("tool"));
    if (!showToolBubblesInChat() && name != QLatin1String("read_webpage")) {
        touch();
        return;
    }
    const QJsonValue callValue = event.value(QStringLiteral("tool_call_id"));
    const QString callID = callValue.isString() ? callValue.toString()
                                                : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString verb = stringMember(event, QStringLiteral("display_verb")).trimmed();
    if (verb.isEmpty())
        verb = toolActivityLabel(name);
    const QString detail = stringMember(event, QStringLiteral("display_detail"));
    const QString args = stringMember(event, QStringLiteral("args_summary"));
    const QString summary = stringMember(event, QStringLiteral("summary"));

    QuickPanelMessage row;
    row.text = joinToolTextParts(verb, detail, summary);
    row.bubbleType = QuickPanelMessage::BubbleType::tool;
    row.toolCallID = callID;
    row.toolName = name;
    row.toolDisplayVerb = verb;
    if (!args.isEmpty())
        row.toolArgsSummary = args;
    m_messages.append(row);
    bumpAutoScroll();
    touch();
}

void CompactQuickViewModel::applyToolResult(const QJsonObject& event)
{
    touchQuickLastContact();
    organizeQuickThreadIfNeeded();
    const QString callID = stringMember(event, QStringLiteral("tool_call_id"));
    const QString receivedName = stringMember(event, QStringLiteral("tool_name"), QStringLiteral("tool"));
    const QString summary = stringMember(event, QStringLiteral("summary"));
    const QString text = humanizedToolError(dropRepeatedFirstLine(summary, receivedName));
    const QString name = resolvedQuickToolName(receivedName, {summary, text});
    const bool reported = looseFlag(event.value(QStringLiteral("success"))).value_or(true);
    const bool success = quickToolEffectiveSuccess(reported, name, summary);
    if (!showToolBubblesInChat() && success) {
        const bool carriesOffer = CapabilityEnableOffer::isOfferMessage(name, text) || WebUnlockOffer::parse(name, text)
                                  || GrantOfferPayload::parseFromTool(name, text);
        if (!carriesOffer) {
            touch();
            return;
        }
    }
    const std::optional<qsizetype> index = callID.isEmpty() ? lastPendingToolRowIndex() : lastToolRowIndex(callID);
    if (index) {
        QuickPanelMessage& row = m_messages[*index];
        row.text = text;
        row.toolName = name;
        row.toolSuccess = success;
        row.toolDeclined = !success && toolCallDeclined(event);
        row.isStreaming = false;
        if (!row.toolDisplayVerb || row.toolDisplayVerb->isEmpty())
            row.toolDisplayVerb = toolActivityLabel(name);
    } else {
        QuickPanelMessage row;
        row.text = text;
        row.bubbleType = QuickPanelMessage::BubbleType::tool;
        if (!callID.isEmpty())
            row.toolCallID = callID;
        row.toolName = name;
        row.toolSuccess = success;
        row.toolDeclined = !success && toolCallDeclined(event);
        row.toolDisplayVerb = toolActivityLabel(name);
        m_messages.append(row);
    }
    bumpAutoScroll();
    touch();
}

void CompactQuickViewModel::applyStatus(const QJsonObject& event)
{
    const QString text = stringMember(event, QStringLiteral("text"));
    const std::optional<bool> visible = quickEventFlag(event.value(QStringLiteral("visible")));
    if (visible == true) {
        if (text.isEmpty())
            return;
        m_activityStatus = researchModeStatusText(text);
        bumpAutoScroll();
    } else if (text.isEmpty()) {
        m_activityStatus.clear();
    }
    touch();
}

void CompactQuickViewModel::applySendButton(const QJsonObject& event)
{
    const QString state = stringMember(event, QStringLiteral("state"), QStringLiteral("send"));
    m_agentRunActive = state == QLatin1String("stop");
    if (m_agentRunActive && m_awaitingSendComposerClear)
        clearComposerAfterConfirmedSend();
    if (state == QLatin1String("send")) {
        removeBlankAgentMessages();
        m_activityStatus.clear();
        m_ignoreChunks = true;
    }
    bumpAutoScroll();
    touch();
}

void CompactQuickViewModel::applyDisplayWindow(const QJsonObject& event)
{
    if (!hasBackendURL())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    if (storedQuickThreadID().trimmed().isEmpty()) {
        defaults.setValue(threadIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        defaults.setValue(lastContactKey, now());
    }
    const QString threadID = storedQuickThreadID().trimmed();
    if (threadID.isEmpty())
        return;
    const ChatViewModel::DisplayWindowItemBuilder& builder = ChatViewModel::displayWindowItemBuilderHook();
    if (!builder)
        return;
    const std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>> built = builder(event, endpointAuthToken(m_backend));
    if (!built)
        return;
    if (built->first.contentType == QLatin1String("web_embed")) {
        DisplayWindowController::shared().show(built->first);
        return;
    }
    if (!m_appState)
        return;
    if (m_appState->commands()->onResultsDeliverable)
        m_appState->commands()->onResultsDeliverable(built->first, threadID, built->second);
    else
        m_appState->pendingResultsDeliverable = PendingResultsDeliverable{built->first, threadID, built->second};
}

void CompactQuickViewModel::applyWebUnlockStatus(const QJsonObject& event)
{
    const QString host = stringMember(event, QStringLiteral("host")).trimmed();
    const QString state = stringMember(event, QStringLiteral("state")).trimmed().toLower();
    int failureCount = 0;
    const QJsonValue failures = event.value(QStringLiteral("failure_count"));
    if (failures.isDouble() && failures.toDouble() == double(qint64(failures.toDouble())))
        failureCount = int(failures.toDouble());
    else if (failures.isString())
        failureCount = failures.toString().toInt();
    const QString url = stringMember(event, QStringLiteral("url")).trimmed();
    const QString kind = stringMember(event, QStringLiteral("kind")).trimmed();
    const QJsonValue threadValue = event.value(QStringLiteral("thread_id"));
    const QString threadID = threadValue.toString().trimmed();
    if (!threadValue.isString() || threadID.isEmpty() || threadID != currentQuickThreadID() || host.isEmpty()
        || state.isEmpty())
        return;
    const std::optional<QString> urlValue = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    const std::optional<QString> kindValue = kind.isEmpty() ? std::nullopt : std::optional<QString>(kind);
    WebUnlockStateStore::shared().applyStatusEvent(host, state, failureCount, urlValue, kindValue, threadID);
    bumpAutoScroll();
    touch();
}

// ---- Searches ----------------------------------------------------------------------------------

std::optional<qsizetype> CompactQuickViewModel::lastAgentTextIndex() const
{
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i).isAgentText())
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> CompactQuickViewModel::lastStreamingAgentTextIndex() const
{
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i).isAgentText() && m_messages.at(i).isStreaming)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> CompactQuickViewModel::lastToolRowIndex(const QString& callID) const
{
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i).isToolRow() && m_messages.at(i).toolCallID == callID)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> CompactQuickViewModel::lastPendingToolRowIndex() const
{
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        const QuickPanelMessage& message = m_messages.at(i);
        if (message.isToolRow() && (!message.toolSuccess || message.isStreaming))
            return i;
    }
    return std::nullopt;
}

void CompactQuickViewModel::removeBlankAgentMessages()
{
    m_messages.removeIf([](const QuickPanelMessage& message) { return message.isAgentText() && message.text.trimmed().isEmpty(); });
}
