#include "dashboard/DashboardChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QTimer>

#include <utility>

namespace {

const QString kDashboardChatWorking = QStringLiteral("Working…");

QString dashboardEventString(const QJsonObject& event, const char* key, const QString& fallback = {})
{
    const QJsonValue value = event.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

void DashboardChatViewModel::connectStream()
{
    if (m_streamTask.isRunning())
        return;
    if (!m_backend || !baseURLOf(m_backend))
        return;
    startStreamTask();
}

void DashboardChatViewModel::startStreamTask()
{
    const QString thread = threadID();
    m_streamTask.start([this, thread](CancelToken token) { return runStream(token, thread); });
}

QCoro::Task<> DashboardChatViewModel::runStream(CancelToken token, QString threadID)
{
    for (;;) {
        token.throwIfCancelled();
        bool endedCleanly = false;
        QCoro::Task<bool> reading = readStreamOnce(token, threadID, &endedCleanly);
        const bool refused = co_await token.task(std::move(reading));
        std::chrono::milliseconds wait = m_streamTiming.failedRetry;
        if (refused)
            wait = m_streamTiming.refusedRetry;
        else if (endedCleanly)
            wait = m_streamTiming.endedRetry;
        co_await token.sleep(wait);
    }
}

// One connection; true when the backend answered with a status outside 2xx.
QCoro::Task<bool> DashboardChatViewModel::readStreamOnce(CancelToken token, QString threadID, bool* endedCleanly)
{
    // Address and token are read again for every connection: a restarted backend has new ones.
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!m_backend || !connection)
        co_return false;
    const QUrl path = loopbackNormalizedURL(appendingPathSegments(connection->baseURL, QStringLiteral("chat/stream")));
    const QUrl url = withQueryItems(path, {{QStringLiteral("thread_id"), threadID}});
    if (!url.isValid())
        co_return false;
    QNetworkRequest request = makeEventStreamRequest(url, endpointAuthToken(m_backend), connection->baseURL);
    request.setRawHeader("Accept", "text/event-stream");

    LoopbackEventStream events(request, m_streamTiming.dataWait);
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
            if (code < 200 || code > 299)
                co_return true;
            ++m_streamConnections;
            // An end-of-reply event lost with the old connection must not lock the chat: with
            // no send waiting for its answer, a fresh stream starts idle.
            if (!m_sendTask.isRunning()) {
                finishStreamingMessage();
                m_pendingSendSnapshot.clear();
                setIsSending(false);
                setIsWorking(false);
                if (m_statusLine == kDashboardChatWorking)
                    setStatusLine(QString());
            }
            emit streamConnected();
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            readEventStreamDataLines(*reply, wake, parser, payloads);
            for (const QString& payload : std::as_const(payloads)) {
                token.throwIfCancelled();
                handleStreamEvent(payload, threadID);
            }
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    *endedCleanly = statusChecked && reply->error() == QNetworkReply::NoError;
    co_return false;
}

void DashboardChatViewModel::handleStreamEvent(const QString& payload, const QString& streamThreadID)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return;
    const QJsonObject event = document.object();
    const QJsonValue typeValue = event.value(QStringLiteral("type"));
    if (!typeValue.isString())
        return;
    const QString eventThread = dashboardEventString(event, "thread_id");
    if (!eventThread.isEmpty() && eventThread != streamThreadID)
        return;
    const QString type = typeValue.toString();

    if (type == QLatin1String("thinking_show")) {
        setIsWorking(true);
        setStatusLine(kDashboardChatWorking);
    } else if (type == QLatin1String("thinking_hide")) {
        if (!m_agentBuffer.isEmpty()) {
            setStatusLine(QString());
            setIsWorking(false);
        }
    } else if (type == QLatin1String("status")) {
        const QString text = dashboardEventString(event, "text");
        const QJsonValue visible = event.value(QStringLiteral("visible"));
        if (visible.isBool() && visible.toBool()) {
            if (!text.isEmpty()) {
                setIsWorking(true);
                setStatusLine(text);
            }
        } else if (m_isWorking) {
            setStatusLine(m_agentBuffer.isEmpty() ? kDashboardChatWorking : QString());
        }
    } else if (type == QLatin1String("tool_start")) {
        const QString tool = dashboardEventString(event, "tool_name");
        setIsWorking(true);
        setStatusLine(tool.isEmpty() ? kDashboardChatWorking : tr("Running ") + tool + QStringLiteral("…"));
    } else if (type == QLatin1String("tool_result")) {
        if (m_isWorking && m_statusLine.startsWith(tr("Running ")))
            setStatusLine(kDashboardChatWorking);
    } else if (type == QLatin1String("send_button")) {
        const QString state = dashboardEventString(event, "state");
        if (state == QLatin1String("send")) {
            setIsWorking(false);
            setStatusLine(QString());
            finishStreamingMessage();
            m_pendingSendSnapshot.clear();
            setIsSending(false);
            scheduleReconcile(250);
        } else if (state == QLatin1String("stop")) {
            setIsWorking(true);
            if (m_statusLine.isEmpty())
                setStatusLine(kDashboardChatWorking);
        }
    } else if (type == QLatin1String("send_error")) {
        QString message = dashboardEventString(event, "message").trimmed();
        if (message.isEmpty())
            message = tr("Wait for the current reply to finish before sending again.");
        restoreAfterSendError(message);
    } else if (type == QLatin1String("chunk")) {
        appendChunk(dashboardEventString(event, "text"));
    } else if (type == QLatin1String("message_update")) {
        const QString text = dashboardEventString(event, "text");
        m_agentBuffer = text;
        if (!text.isEmpty())
            upsertStreamingMessage(text, false);
        else
            finishStreamingMessage();
        setIsWorking(false);
        setStatusLine(QString());
    } else if (type == QLatin1String("message_add")) {
        const QJsonValue isUser = event.value(QStringLiteral("is_user"));
        if (isUser.isBool() && isUser.toBool())
            return;
        const QString bubble = dashboardEventString(event, "bubble_type", QStringLiteral("agent"));
        if (bubble == QLatin1String("tool") || bubble == QLatin1String("thinking"))
            return;
        const QString text = dashboardEventString(event, "text");
        if (bubble == QLatin1String("error")) {
            finishStreamingMessage();
            QList<DashboardChatMessage> next = m_messages;
            next.append(DashboardChatMessage::make(text, false));
            setMessages(std::move(next));
            setIsWorking(false);
            setStatusLine(QString());
            return;
        }
        if (!text.isEmpty()) {
            m_agentBuffer = text;
            upsertStreamingMessage(text, true);
        } else {
            m_agentBuffer.clear();
            ensureStreamingMessage();
        }
    }
}

int DashboardChatViewModel::streamingMessageIndex() const
{
    if (!m_streamingMessageID)
        return -1;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id == *m_streamingMessageID)
            return int(i);
    }
    return -1;
}

void DashboardChatViewModel::ensureStreamingMessage()
{
    if (m_streamingMessageID)
        return;
    const DashboardChatMessage message = DashboardChatMessage::make(QString(), false, true);
    m_streamingMessageID = message.id;
    QList<DashboardChatMessage> next = m_messages;
    next.append(message);
    setMessages(std::move(next));
}

void DashboardChatViewModel::appendChunk(const QString& text)
{
    if (text.isEmpty())
        return;
    ensureStreamingMessage();
    m_agentBuffer += text;
    upsertStreamingMessage(m_agentBuffer, true);
}

void DashboardChatViewModel::upsertStreamingMessage(const QString& text, bool streaming)
{
    const int index = streamingMessageIndex();
    QList<DashboardChatMessage> next = m_messages;
    if (index >= 0) {
        next[index].text = text;
        next[index].isStreaming = streaming;
        if (!streaming)
            m_streamingMessageID.reset();
        setMessages(std::move(next));
        return;
    }
    if (text.isEmpty())
        return;
    const DashboardChatMessage message = DashboardChatMessage::make(text, false, streaming);
    m_streamingMessageID = message.id;
    next.append(message);
    setMessages(std::move(next));
}

void DashboardChatViewModel::finishStreamingMessage()
{
    if (!m_streamingMessageID)
        return;
    const int index = streamingMessageIndex();
    m_streamingMessageID.reset();
    if (index < 0)
        return;
    QList<DashboardChatMessage> next = m_messages;
    if (next.at(index).text.trimmed().isEmpty())
        next.removeAt(index);
    else
        next[index].isStreaming = false;
    setMessages(std::move(next));
}
