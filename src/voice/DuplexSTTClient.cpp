#include "voice/DuplexSTTClient.h"

#include "app/BackendURL.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QWebSocket>

#include <memory>
#include <utility>

DuplexSTTClient::DuplexSTTClient(QObject* parent) : QObject(parent)
{
}

DuplexSTTClient::~DuplexSTTClient()
{
    if (m_task) {
        m_task->disconnect(this);
        m_task->abort();
    }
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

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    if (m_task)
        m_task->disconnect(this);
    m_task = socket;
    m_isConnected = true;
    if (m_intentionallyClosedEpochs.size() >= 17) {
        QSet<quint64> kept;
        for (quint64 epoch : std::as_const(m_intentionallyClosedEpochs)) {
            if (epoch + 16 > m_connectionEpoch)
                kept.insert(epoch);
        }
        m_intentionallyClosedEpochs = kept;
    }
    const quint64 epoch = ++m_connectionEpoch;
    m_opened = false;
    m_unsentBeforeOpen.clear();
    auto opened = std::make_shared<bool>(false);
    connect(socket, &QWebSocket::connected, this, [this, socket, opened] {
        *opened = true;
        if (socket != m_task)
            return;
        m_opened = true;
        const QStringList pending = std::exchange(m_unsentBeforeOpen, {});
        for (const QString& text : pending)
            socket->sendTextMessage(text);
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { handleMessage(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            text.clear();
        handleMessage(socket, text);
    });
    connect(socket, &QWebSocket::disconnected, this,
            [this, socket, epoch, opened] { handleClosed(socket, epoch, *opened); });
    socket->open(request);
    sendStart();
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
    if (!m_isConnected || !m_task)
        return;
    payload.insert(QStringLiteral("seq"), ++m_seq);
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (!m_opened) {
        m_unsentBeforeOpen.append(text);
        return;
    }
    m_task->sendTextMessage(text);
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
    if (QWebSocket* socket = m_task.data()) {
        m_task = nullptr;
        // A socket still shaking hands has no connection to send a close frame on.
        if (wasOpened)
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        else
            socket->abort();
    }
}

void DuplexSTTClient::handleMessage(QWebSocket* socket, const QString& text)
{
    if (socket != m_task)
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

void DuplexSTTClient::handleClosed(QWebSocket* socket, quint64 epoch, bool wasOpened)
{
    // Without an opening handshake there is no close code to read.
    const int closeCode = wasOpened ? int(socket->closeCode()) : 0;
    socket->deleteLater();
    const bool closedByUs = m_intentionallyClosedEpochs.remove(epoch);
    if (socket != m_task && m_task)
        return;
    m_isConnected = false;
    m_task = nullptr;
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
