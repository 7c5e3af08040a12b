#include "app/BackendReply.h"
#include "support/TestRegistry.h"

#include <QTest>

Q_DECLARE_METATYPE(BackendReply)

namespace {

BackendReply httpReply(int status, const QByteArray& body = {}, std::optional<QByteArray> retryAfter = std::nullopt)
{
    BackendReply reply;
    reply.sent = true;
    reply.status = status;
    reply.data = body;
    reply.retryAfter = std::move(retryAfter);
    return reply;
}

} // namespace

class TestBackendReply : public QObject
{
    Q_OBJECT
private slots:
    void failureTexts_data()
    {
        QTest::addColumn<BackendReply>("reply");
        QTest::addColumn<QString>("text");

        QTest::newRow("not sent") << BackendReply{} << "Backend not ready. Try again in a moment.";
        BackendReply refused;
        refused.sent = true;
        refused.error = QStringLiteral("Connection refused");
        QTest::newRow("transport error") << refused << "Backend unavailable.";
        BackendReply timedOut = refused;
        timedOut.timedOut = true;
        QTest::newRow("timed out") << timedOut << "Request timed out — try again.";
        QTest::newRow("403") << httpReply(403, "{\"error\":\"forbidden\"}") << "HTTP 403: auth failed — token mismatch with kavo_backend.";
        QTest::newRow("401") << httpReply(401, "{\"error\":\"unauthorized\"}") << "HTTP 401: auth failed — token mismatch with kavo_backend.";
        QTest::newRow("429 header") << httpReply(429, {}, QByteArray("12")) << "Rate limited — try again in 12 s.";
        QTest::newRow("429 body hint") << httpReply(429, "{\"retry_after\": 2.5}") << "Rate limited — try again in 3 s.";
        QTest::newRow("429 no hint") << httpReply(429) << "Rate limited — wait a minute and try again.";
        QTest::newRow("429 bad header") << httpReply(429, {}, QByteArray("soon")) << "Rate limited — wait a minute and try again.";
        QTest::newRow("error text") << httpReply(400, "{\"error\":\"invalid url\"}") << "invalid url";
        QTest::newRow("message text") << httpReply(409, "{\"message\":\"Already watching this page\"}") << "Already watching this page";
        QTest::newRow("blank error") << httpReply(500, "{\"error\":\"  \"}") << "Request failed (500)";
        QTest::newRow("html body") << httpReply(502, "<html>bad gateway</html>") << "Request failed (502)";
    }
    void failureTexts()
    {
        QFETCH(BackendReply, reply);
        QFETCH(QString, text);
        QCOMPARE(backendFailureText(reply), text);
    }

    void judgingStatus()
    {
        QVERIFY(httpReply(200).isOK());
        QVERIFY(!httpReply(201).isOK());
        QVERIFY(httpReply(204).isSuccess());
        QVERIFY(!httpReply(300).isSuccess());
        QVERIFY(!BackendReply{}.isSuccess());
    }

    void jsonBodies()
    {
        QVERIFY(!httpReply(200).json());
        QVERIFY(!httpReply(200, "42").json());
        QVERIFY(httpReply(200, "[1]").json()->isArray());
        QCOMPARE(httpReply(200, "[1]").jsonObject(), QJsonObject());
        QCOMPARE(httpReply(200, "{\"message\":\"hi\"}").message(), std::optional<QString>("hi"));
        QCOMPARE(httpReply(200, "{\"message\":\"\"}").message(), std::nullopt);
        QCOMPARE(httpReply(200, "{\"message\":5}").message(), std::nullopt);
    }
};

KAVO_TEST(TestBackendReply)
#include "TestBackendReply.moc"
