#include "bridge/BridgeHTTPRequest.h"

#include <QStringDecoder>
#include <QStringList>

#include <limits>

namespace {

// A decimal integer with an optional sign; nothing for anything else or on overflow.
std::optional<qint64> bridgeStrictDecimal(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype index = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The text of `bytes` when it is valid UTF-8.
std::optional<QString> bridgeStrictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<BridgeHTTPRequest> parseBridgeRequest(const QString& headerText)
{
    QString text = headerText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.first().isEmpty())
        return std::nullopt;

    // Request line: up to three parts separated by runs of spaces; the third keeps later spaces.
    const QString& first = lines.first();
    QStringList parts;
    qsizetype index = 0;
    while (index < first.size() && parts.size() < 3) {
        while (index < first.size() && first[index] == u' ')
            ++index;
        if (index >= first.size())
            break;
        if (parts.size() == 2) {
            parts.append(first.mid(index));
            break;
        }
        qsizetype end = first.indexOf(u' ', index);
        if (end < 0)
            end = first.size();
        parts.append(first.mid(index, end - index));
        index = end;
    }
    if (parts.size() < 2)
        return std::nullopt;

    BridgeHTTPRequest request;
    request.method = parts[0].toUpper();
    if (request.method != QLatin1String("GET") && request.method != QLatin1String("POST"))
        return std::nullopt;
    const QString& target = parts[1];
    const qsizetype question = target.indexOf(u'?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QString() : target.mid(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (line.isEmpty() || colon < 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        if (name.isEmpty())
            continue;
        request.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    return request;
}

QByteArray bridgeResponseBytes(const QByteArray& status, const QByteArray& body, const QByteArray& contentType)
{
    QByteArray bytes;
    bytes.reserve(body.size() + 128);
    bytes += "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    bytes += body;
    return bytes;
}

BridgeResponse bridgeInvalidRequestResponse(const QByteArray& status)
{
    return BridgeResponse::json(status.isEmpty() ? QByteArray("400 Bad Request") : status,
                                R"({"success":false,"message":"Invalid request"})");
}

BridgeRequestReader::Outcome BridgeRequestReader::feed(const QByteArray& bytes, bool peerFinished)
{
    if (m_pending)
        return readBody(bytes);
    return readHeader(bytes, peerFinished);
}

BridgeRequestReader::Outcome BridgeRequestReader::connectionEnded() const
{
    // An open connection that ends without a complete header is a time-out; in the body phase
    // (or after the peer finished) it is a bad request.
    return Failed{m_pending ? QByteArray("400 Bad Request") : QByteArray("408 Request Timeout")};
}

BridgeRequestReader::Outcome BridgeRequestReader::readHeader(const QByteArray& bytes, bool peerFinished)
{
    if (bytes.isEmpty())
        return Failed{peerFinished ? QByteArray("400 Bad Request") : QByteArray("408 Request Timeout")};
    m_buffer += bytes;
    if (m_buffer.size() > kMaxBufferedBytes)
        return Failed{"413 Payload Too Large"};

    // The header ends at whichever terminator comes first, so body bytes are never read as header.
    const qsizetype crlf = m_buffer.indexOf("\r\n\r\n");
    const qsizetype lf = m_buffer.indexOf("\n\n");
    qsizetype end = -1;
    qsizetype terminator = 0;
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        end = crlf;
        terminator = 4;
    } else if (lf >= 0) {
        end = lf;
        terminator = 2;
    }
    if (end < 0) {
        if (m_buffer.size() > kMaxHeaderBytes)
            return Failed{"413 Payload Too Large"};
        if (peerFinished)
            return Failed{"400 Bad Request"};
        return NeedMore{};
    }

    const std::optional<QString> headerText = bridgeStrictUtf8(m_buffer.left(end));
    if (!headerText)
        return Failed{"400 Bad Request"};
    std::optional<BridgeHTTPRequest> request = parseBridgeRequest(*headerText);
    if (!request)
        return Failed{"400 Bad Request"};

    if (m_screen) {
        if (std::optional<BridgeResponse> refusal = m_screen(*request))
            return *refusal;
    }

    qsizetype declared = 0;
    if (request->method == QLatin1String("POST")) {
        if (request->header(QStringLiteral("transfer-encoding")).toLower().contains(QLatin1String("chunked")))
            return Failed{"400 Bad Request"};
        const QString encoding = request->header(QStringLiteral("content-encoding")).toLower();
        if (!encoding.isEmpty() && encoding != QLatin1String("identity"))
            return Failed{"415 Unsupported Media Type"};
        const auto contentLength = request->headers.constFind(QStringLiteral("content-length"));
        if (contentLength == request->headers.constEnd())
            return Failed{"411 Length Required"};
        const std::optional<qint64> length = bridgeStrictDecimal(*contentLength);
        if (!length || *length < 0)
            return Failed{"411 Length Required"};
        if (*length > kMaxBodyBytes)
            return Failed{"413 Payload Too Large"};
        declared = qsizetype(*length);
    }

    QByteArray body = m_buffer.mid(end + terminator);
    m_buffer.clear();
    if (body.size() > declared)
        body.truncate(declared);
    request->body = body;
    if (declared == 0 || body.size() == declared)
        return *request;
    m_declaredLength = declared;
    m_pending = std::move(request);
    return NeedMore{};
}

BridgeRequestReader::Outcome BridgeRequestReader::readBody(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return Failed{"400 Bad Request"};
    m_pending->body += bytes;
    if (m_pending->body.size() > m_declaredLength || m_pending->body.size() > kMaxBodyBytes)
        return Failed{"413 Payload Too Large"};
    if (m_pending->body.size() == m_declaredLength)
        return *m_pending;
    return NeedMore{};
}
