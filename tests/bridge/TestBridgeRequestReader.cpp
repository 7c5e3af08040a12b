#include "bridge/BridgeHTTPRequest.h"
#include "support/TestRegistry.h"

#include <QTest>

// Reading one request from the bytes of a connection, and writing replies.
class TestBridgeRequestReader : public QObject
{
    Q_OBJECT
private:
    // Feeds the pieces in order; "status" of the outcome ("request" for a request, "more").
    static QByteArray outcomeOf(const QList<QByteArray>& pieces, BridgeHTTPRequest* request = nullptr)
    {
        BridgeRequestReader reader;
        BridgeRequestReader::Outcome outcome = BridgeRequestReader::NeedMore{};
        for (const QByteArray& piece : pieces) {
            outcome = reader.feed(piece, false);
            if (!std::holds_alternative<BridgeRequestReader::NeedMore>(outcome))
                break;
        }
        if (auto* failed = std::get_if<BridgeRequestReader::Failed>(&outcome))
            return failed->status;
        if (auto* read = std::get_if<BridgeHTTPRequest>(&outcome)) {
            if (request)
                *request = *read;
            return "request";
        }
        return "more";
    }

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("get crlf") << QList<QByteArray>{"GET /health HTTP/1.1\r\nX-A: b\r\n\r\n"} << QByteArray("request") << QByteArray();
        QTest::newRow("get bare lf") << QList<QByteArray>{"GET /health HTTP/1.1\nX-A: b\n\n"} << QByteArray("request") << QByteArray();
        QTest::newRow("lower-case method") << QList<QByteArray>{"get /health HTTP/1.1\r\n\r\n"} << QByteArray("request") << QByteArray();
        QTest::newRow("put") << QList<QByteArray>{"PUT /health HTTP/1.1\r\n\r\n"} << QByteArray("400 Bad Request") << QByteArray();
        QTest::newRow("method only") << QList<QByteArray>{"GET\r\n\r\n"} << QByteArray("400 Bad Request") << QByteArray();
        QTest::newRow("header not utf-8") << QList<QByteArray>{"GET /h\xff HTTP/1.1\r\n\r\n"} << QByteArray("400 Bad Request") << QByteArray();
        QTest::newRow("get ignores body") << QList<QByteArray>{"GET /h HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"} << QByteArray("request") << QByteArray();
        QTest::newRow("post length 0") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: 0\r\n\r\n"} << QByteArray("request") << QByteArray();
        QTest::newRow("post no length") << QList<QByteArray>{"POST /h HTTP/1.1\r\n\r\n"} << QByteArray("411 Length Required") << QByteArray();
        QTest::newRow("post length -1") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: -1\r\n\r\n"} << QByteArray("411 Length Required") << QByteArray();
        QTest::newRow("post length word") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: ten\r\n\r\n"} << QByteArray("411 Length Required") << QByteArray();
        QTest::newRow("post length +3") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc"} << QByteArray("request") << QByteArray("abc");
        QTest::newRow("post too long") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: 33554433\r\n\r\n"} << QByteArray("413 Payload Too Large") << QByteArray();
        QTest::newRow("chunked post") << QList<QByteArray>{"POST /h HTTP/1.1\r\nTransfer-Encoding: Chunked\r\nContent-Length: 1\r\n\r\na"} << QByteArray("400 Bad Request") << QByteArray();
        QTest::newRow("chunked get ignored") << QList<QByteArray>{"GET /h HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"} << QByteArray("request") << QByteArray();
        QTest::newRow("gzip") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\na"} << QByteArray("415 Unsupported Media Type") << QByteArray();
        QTest::newRow("IDENTITY") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Encoding: IDENTITY\r\nContent-Length: 1\r\n\r\na"} << QByteArray("request") << QByteArray("a");
        QTest::newRow("extra body bytes with header dropped") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef"} << QByteArray("request") << QByteArray("ab");
        QTest::newRow("extra body bytes later") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: 2\r\n\r\na", "bc"} << QByteArray("413 Payload Too Large") << QByteArray();
        QTest::newRow("body in pieces") << QList<QByteArray>{"POST /h HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", "c", "d"} << QByteArray("request") << QByteArray("abcd");
        QTest::newRow("header in pieces") << QList<QByteArray>{"GET /h HT", "TP/1.1\r\n", "\r\n"} << QByteArray("request") << QByteArray();
        // The first terminator ends the header: a CR LF CR LF later in the body is body.
        QTest::newRow("lf lf before crlf crlf") << QList<QByteArray>{"POST /h HTTP/1.1\nContent-Length: 6\n\nx\r\n\r\ny"} << QByteArray("request") << QByteArray("x\r\n\r\ny");
        QTest::newRow("65536 header bytes wait") << QList<QByteArray>{"GET /" + QByteArray(65531, 'a')} << QByteArray("more") << QByteArray();
        QTest::newRow("65537 header bytes") << QList<QByteArray>{"GET /" + QByteArray(65532, 'a')} << QByteArray("413 Payload Too Large") << QByteArray();
    }
    void outcomes()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, outcome);
        QFETCH(QByteArray, body);
        BridgeHTTPRequest request;
        QCOMPARE(outcomeOf(pieces, &request), outcome);
        if (outcome == "request")
            QCOMPARE(request.body, body);
    }

    void endsWithoutData()
    {
        BridgeRequestReader finished;
        QCOMPARE(std::get<BridgeRequestReader::Failed>(finished.feed({}, true)).status, QByteArray("400 Bad Request"));
        BridgeRequestReader idle;
        QVERIFY(std::holds_alternative<BridgeRequestReader::NeedMore>(idle.feed("GET /h", false)));
        QCOMPARE(std::get<BridgeRequestReader::Failed>(idle.connectionEnded()).status, QByteArray("408 Request Timeout"));
        QCOMPARE(std::get<BridgeRequestReader::Failed>(idle.feed("", true)).status, QByteArray("400 Bad Request"));
    }

    void screenAnswersBeforeTheBody()
    {
        int screened = 0;
        BridgeRequestReader reader([&screened](const BridgeHTTPRequest& request) -> std::optional<BridgeResponse> {
            ++screened;
            if (request.header("x-auth-token") != QLatin1String("t"))
                return BridgeResponse::json("401 Unauthorized", "{}");
            return std::nullopt;
        });
        const auto outcome = reader.feed("POST /calendar/events HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", false);
        QCOMPARE(screened, 1);
        QCOMPARE(std::get<BridgeResponse>(outcome).status, QByteArray("401 Unauthorized"));
    }

    void parsesTargetAndHeaders()
    {
        const std::optional<BridgeHTTPRequest> request = parseBridgeRequest(
            QStringLiteral("GET   /calendar/events?hours=5&x=1   HTTP/1.1 extra\r\nX-Auth-Token:  abc \r\nno colon\r\n: empty\r\nX-AUTH-TOKEN: def"));
        QVERIFY(request);
        QCOMPARE(request->method, QStringLiteral("GET"));
        QCOMPARE(request->path, QStringLiteral("/calendar/events"));
        QCOMPARE(request->query, QStringLiteral("hours=5&x=1"));
        QCOMPARE(request->header(QStringLiteral("x-auth-token")), QStringLiteral("def"));
        QCOMPARE(request->headers.size(), 1);
    }

    void writesReplies()
    {
        const QByteArray body = QStringLiteral("{\"t\":\"é\"}").toUtf8();
        QCOMPARE(bridgeResponseBytes("200 OK", body, "application/json"),
                 QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ") + QByteArray::number(body.size())
                     + "\r\nConnection: close\r\n\r\n" + body);
    }
};

KAVO_TEST(TestBridgeRequestReader)
#include "TestBridgeRequestReader.moc"
