#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class PluginWebSocket;

// One message of the backend's voice session stream, decoded.
struct DuplexSTTEvent
{
    enum class Kind { sessionState, vadState, partial, final, error };

    Kind kind = Kind::sessionState;
    // The state (session and voice-activity states), the text (partial and final) or the code.
    QString text;
    // The error's message; empty for other kinds.
    QString message;
    std::optional<QString> sessionID;
    std::optional<qint64> seqAck;

    bool operator==(const DuplexSTTEvent&) const = default;
};

// The client of the voice session's WebSocket: it carries recognised text and control messages
// to the backend and brings back transcripts, session states and errors, one JSON object per
// text frame. One connection at a time; it never reconnects by itself and reports a lost
// connection once, with that connection's epoch. Lives on the GUI thread.
class DuplexSTTClient : public QObject
{
    Q_OBJECT
public:
    explicit DuplexSTTClient(QObject* parent = nullptr);
    ~DuplexSTTClient() override;

    // Set by the owner before connect().
    std::optional<QUrl> baseURL;
    QString authToken;
    QString activeThreadID;
    QString resumeSessionID;
    QString resumeToken;
    QString streamPath = QStringLiteral("voice/stream");

    std::function<void(const DuplexSTTEvent&)> onEvent;
    std::function<void(const QString& reason, quint64 epoch)> onDisconnected;

    bool isConnected() const { return m_isConnected; }
    qint64 seq() const { return m_seq; }
    quint64 connectionEpoch() const { return m_connectionEpoch; }

    void connectToBackend();
    // Sends one message on the open connection with the next "seq"; dropped while not connected.
    void send(QJsonObject payload);
    void sendStart();
    // Closes the connection from this side (no report follows) and forgets the resume credentials.
    void disconnectFromBackend();

    // The stream's ws:// (or wss:// for https) address; the token travels in a header, never in the query.
    static std::optional<QUrl> connectionURL(const std::optional<QUrl>& baseURL, const QString& streamPath);
    static std::optional<DuplexSTTEvent> parseEvent(const QString& text);
    static QString disconnectReason(int closeCode);

private:
    // The open connection; none once its object is gone.
    PluginWebSocket* task() const { return m_taskObject ? m_task : nullptr; }
    void setTask(PluginWebSocket* socket);
    void handleMessage(PluginWebSocket* socket, const QString& text);
    void handleClosed(PluginWebSocket* socket, quint64 epoch, bool wasOpened);
    // The stream cannot open here at all (its plug-in is missing): reported as a lost connection.
    void reportUnavailable(quint64 epoch);

    PluginWebSocket* m_task = nullptr;
    QPointer<QObject> m_taskObject;
    bool m_isConnected = false;
    qint64 m_seq = 0;
    quint64 m_connectionEpoch = 0;
    QSet<quint64> m_intentionallyClosedEpochs;
    // Messages sent before the opening handshake finished, written once it has.
    QStringList m_unsentBeforeOpen;
    bool m_opened = false;
};
