#include "voice/DuplexSTTClient.h"

#include "app/BackendURL.h"
#include "platform/WebSocketPlugin.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QStringDecoder>

#include <memory>
#include <utility>

DuplexSTTClient::DuplexSTTClient(QObject* parent) : QObject(parent)
{
}

DuplexSTTClient::~DuplexSTTClient()
{
    if (PluginWebSocket* socket = task()) {
        socket->dropHandlers();
        socket->abort();
    }
}

void DuplexSTTClient::setTask(PluginWebSocket* socket)
{
    m_task = socket;
    m_taskObject = socket ? socket->object() : nullptr;
}

std::optional<QUrl> DuplexSTTClient::connectionURL(const std::optional<QUrl>& baseURL, const QString& streamPath)
{
    if (!baseURL || !baseURL->isValid())
        return std::nullopt;
    QUrl url = appendingPathSegments(*baseURL, streamPath);
    if (!url.isValid())
        return std::nullopt;
    url.setScheme(baseURL->scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

void DuplexSTTClient::connectToBackend()
{
    if (m_isConnected || !baseURL)
        return;
    const std::optional<QUrl> url = connectionURL(baseURL, streamPath);
    if (!url)
        return;
    QNetworkRequest request(*url);
    // The token goes only to the backend's own address, and in a header rather than the query.
    const QUrl httpURL = appendingPathSegments(*baseURL, streamPath);
    if (!authToken.isEmpty() && isLocalBackendURL(httpURL, loopbackNormalizedURL(*baseURL)))
        request.setRawHeader("X-Auth-Token", authToken.toUtf8());

    // Each handler knows its own socket, so one left over from an earlier connection is told apart.
    auto self = std::make_shared<PluginWebSocket*>(nullptr);
    auto opened = std::make_shared<bool>(false);
    const quint64 epoch = m_connectionEpoch + 1;
    PluginWebSocket::Handlers handlers;
    handlers.connected = [this, self, opened] {
        *opened = true;
        PluginWebSocket* socket = *self;
        if (socket != task())
            return;
        m_opened = true;
        const QStringList pending = std::exchange(m_unsentBeforeOpen, {});
        for (const QString& text : pending)
            socket->sendTextMessage(text);
    };
    handlers.textMessage = [this, self](const QString& text) { handleMessage(*self, text); };
    handlers.binaryMessage = [this, self](const QByteArray& bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            text.clear();
        handleMessage(*self, text);
    };
    handlers.disconnected = [this, self, epoch, opened] { handleClosed(*self, epoch, *opened); };
    PluginWebSocket* socket = WebSocketPlugin::makeSocket(this, std::move(handlers));
    if (PluginWebSocket* earlier = task())
        earlier->dropHandlers();
    if (m_intentionallyClosedEpochs.size() >= 17) {
        QSet<quint64> kept;
        for (quint64 closed : std::as_const(m_intentionallyClosedEpochs)) {
            if (closed + 16 > m_connectionEpoch)
                kept.insert(closed);
        }
        m_intentionallyClosedEpochs = kept;
    }
    m_connectionEpoch = epoch;
    m_opened = false;
    m_unsentBeforeOpen.clear();
    if (!socket) {
        setTask(nullptr);
        reportUnavailable(epoch);
        return;
    }
    *self = socket;
    setTask(socket);
    m_isConnected = true;
    socket->open(request);
    sendStart();
}

void DuplexSTTClient::reportUnavailable(quint64 epoch)
{
    // Reported on a later turn, as a connection that failed would be.
    QMetaObject::invokeMethod(
        this,
        [this, epoch] {
            if (epoch == m_connectionEpoch && !m_isConnected && onDisconnected)
                onDisconnected(WebSocketPlugin::notInstalledText(), epoch);
        },
        Qt::QueuedConnection);
}

void DuplexSTTClient::sendStart()
{
    QJsonObject start{{QStringLiteral("type"), QStringLiteral("start")},
                      {QStringLiteral("thread_id"), activeThreadID},
                      {QStringLiteral("sample_rate"), 16000},
                      {QStringLiteral("channels"), 1},
                      {QStringLiteral("codec"), QStringLiteral("pcm_s16le")}};
    if (!resumeSessionID.isEmpty() && !resumeToken.isEmpty()) {
        start.insert(QStringLiteral("resume_session_id"), resumeSessionID);
        start.insert(QStringLiteral("resume_token"), resumeToken);
    }
    send(start);
}

void DuplexSTTClient::send(QJsonObject payload)
{
    if (!m_isConnected || !task())
        return;
    payload.insert(QStringLiteral("seq"), ++m_seq);
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (!m_opened) {
        m_unsentBeforeOpen.append(text);
        return;
    }
    task()->sendTextMessage(text);
}

void DuplexSTTClient::disconnectFromBackend()
{
    resumeSessionID.clear();
    resumeToken.clear();
    if (!m_isConnected)
        return;
    m_isConnected = false;
    if (m_connectionEpoch != 0)
        m_intentionallyClosedEpochs.insert(m_connectionEpoch);
    const bool wasOpened = std::exchange(m_opened, false);
    m_unsentBeforeOpen.clear();
    if (PluginWebSocket* socket = task()) {
        setTask(nullptr);
        // A socket still shaking hands has no connection to send a close frame on.
        if (wasOpened)
            socket->close();
        else
            socket->abort();
    }
}

void DuplexSTTClient::handleMessage(PluginWebSocket* socket, const QString& text)
{
    if (!socket || socket != task())
        return;
    const std::optional<DuplexSTTEvent> event = parseEvent(text);
    if (!event)
        return;
    if (event->kind == DuplexSTTEvent::Kind::sessionState && event->sessionID) {
        resumeSessionID = *event->sessionID;
        const QJsonValue token = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("resume_token"));
        if (token.isString() && !token.toString().isEmpty())
            resumeToken = token.toString();
    }
    if (onEvent)
        onEvent(*event);
}

void DuplexSTTClient::handleClosed(PluginWebSocket* socket, quint64 epoch, bool wasOpened)
{
    // Without an opening handshake there is no close code to read.
    const int closeCode = wasOpened ? socket->closeCode() : 0;
    // Deleted later: this runs inside the socket's own signal.
    socket->object()->deleteLater();
    const bool closedByUs = m_intentionallyClosedEpochs.remove(epoch);
    if (socket != task() && task())
        return;
    m_isConnected = false;
    setTask(nullptr);
    m_opened = false;
    m_unsentBeforeOpen.clear();
    if (!closedByUs && onDisconnected)
        onDisconnected(disconnectReason(closeCode), epoch);
}

std::optional<DuplexSTTEvent> DuplexSTTClient::parseEvent(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QStringLiteral("type"));
    if (!type.isString())
        return std::nullopt;
    const auto stringOr = [&object](const char* key, const QString& fallback) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? value.toString() : fallback;
    };
    DuplexSTTEvent event;
    const QJsonValue sessionID = object.value(QStringLiteral("session_id"));
    if (sessionID.isString())
        event.sessionID = sessionID.toString();
    const QJsonValue seqAck = object.value(QStringLiteral("seq_ack"));
    if (seqAck.isDouble() && seqAck.toDouble() == double(seqAck.toInteger()))
        event.seqAck = seqAck.toInteger();
    const QString kind = type.toString();
    if (kind == QLatin1String("session_state")) {
        event.kind = DuplexSTTEvent::Kind::sessionState;
        event.text = stringOr("state", QString());
    } else if (kind == QLatin1String("vad_state")) {
        event.kind = DuplexSTTEvent::Kind::vadState;
        event.text = stringOr("state", QString());
    } else if (kind == QLatin1String("stt_partial")) {
        event.kind = DuplexSTTEvent::Kind::partial;
        event.text = stringOr("text", QString());
    } else if (kind == QLatin1String("stt_final")) {
        event.kind = DuplexSTTEvent::Kind::final;
        event.text = stringOr("text", QString());
    } else if (kind == QLatin1String("error")) {
        event.kind = DuplexSTTEvent::Kind::error;
        event.text = stringOr("code", QStringLiteral("unknown"));
        event.message = stringOr("message", QStringLiteral("unknown error"));
    } else {
        return std::nullopt;
    }
    return event;
}

QString DuplexSTTClient::disconnectReason(int closeCode)
{
    switch (closeCode) {
    case 0: return QStringLiteral("close_code_0 (handshake_failed_or_pre_accept_close)");
    case 1000: return QStringLiteral("normal_closure");
    case 1001: return QStringLiteral("server_going_away");
    case 1008: return QStringLiteral("policy_violation (1008)");
    default: return QStringLiteral("close_code_") + QString::number(closeCode);
    }
}
