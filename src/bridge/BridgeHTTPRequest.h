#pragma once

#include "bridge/BridgeResponse.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// One request read from a bridge connection.
struct BridgeHTTPRequest
{
    QString method; // "GET" or "POST"
    QString path;   // the target before its first "?", not percent-decoded
    QString query;  // the target after its first "?"
    QHash<QString, QString> headers; // names lower-case, names and values trimmed
    QByteArray body;

    QString header(const QString& lowerCaseName) const { return headers.value(lowerCaseName); }
};

// The request line and header lines of `headerText`; nothing when they cannot be read or the
// method is neither GET nor POST.
std::optional<BridgeHTTPRequest> parseBridgeRequest(const QString& headerText);

// The bytes of one reply: status line, "Content-Type", "Content-Length", "Connection: close",
// a blank line, then the body.
QByteArray bridgeResponseBytes(const QByteArray& status, const QByteArray& body, const QByteArray& contentType);

// The reply to a request that could not be read.
BridgeResponse bridgeInvalidRequestResponse(const QByteArray& status);

// Reads one request from the bytes of a connection as they arrive: header first, then the body
// that Content-Length declares. Once the header is read, `screen` may answer at once (a refused
// path or token), so no body is ever collected for a request that will not be served.
class BridgeRequestReader
{
public:
    static constexpr qsizetype kMaxHeaderBytes = 65536;
    static constexpr qsizetype kMaxBufferedBytes = 33619968; // 32 MiB + 64 KiB
    static constexpr qsizetype kMaxBodyBytes = 33554432;     // 32 MiB

    struct NeedMore {};
    struct Failed { QByteArray status; };
    using Outcome = std::variant<NeedMore, BridgeHTTPRequest, Failed, BridgeResponse>;
    using Screen = std::function<std::optional<BridgeResponse>(const BridgeHTTPRequest&)>;

    explicit BridgeRequestReader(Screen screen = {}) : m_screen(std::move(screen)) {}

    // Bytes received (empty: nothing came). `peerFinished`: the peer has closed its sending side.
    // After any outcome other than NeedMore the reader is done.
    Outcome feed(const QByteArray& bytes, bool peerFinished);
    // The connection failed or stayed idle too long before the request was complete.
    Outcome connectionEnded() const;
    // Whether the header was read and passed the screen (the body may still be coming).
    bool headerAccepted() const { return m_pending.has_value(); }

private:
    Outcome readHeader(const QByteArray& bytes, bool peerFinished);
    Outcome readBody(const QByteArray& bytes);

    Screen m_screen;
    QByteArray m_buffer;
    std::optional<BridgeHTTPRequest> m_pending; // set in the body phase
    qsizetype m_declaredLength = 0;
};
