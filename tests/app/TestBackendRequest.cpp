#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/MultipartUpload.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AppClock.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QJsonArray>
#include <QTest>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Wait = std::optional<BackendConnection>;

// A multipart body part that notes every thread it is read on.
class ReaderRecordingBuffer : public QBuffer
{
public:
    ReaderRecordingBuffer(const QByteArray& data, QObject* parent) : QBuffer(parent)
    {
        setData(data);
        open(QIODevice::ReadOnly);
    }
    QSet<QThread*> readers() const
    {
        QMutexLocker lock(&m_mutex);
        return m_readers;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_readers.insert(QThread::currentThread());
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    mutable QMutex m_mutex;
    QSet<QThread*> m_readers;
};

// A form with one text field and one file part read from `file`.
std::shared_ptr<QHttpMultiPart> recordedUploadBody(const QByteArray& content, ReaderRecordingBuffer** file)
{
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    body->setBoundary("kavo-test-boundary");
    QHttpPart text;
    text.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArrayLiteral("form-data; name=\"text\""));
    text.setBody("see the file");
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArrayLiteral("form-data; name=\"files\"; filename=\"big.bin\""));
    *file = new ReaderRecordingBuffer(content, body.get());
    part.setBodyDevice(*file);
    body->append(text);
    body->append(part);
    return body;
}

QCoro::Task<Wait> waitFor(CancelToken token, StaticBackendEndpoint* endpoint, double limit, AppClock* clock = nullptr)
{
    co_return co_await token.task(waitForBackendReady(token, BackendEndpointRef(endpoint), limit, clock));
}

// Moves `clock` from one callback to the next until `done`, each time once the code under test
// has had its turn (answered, or its next callback is set); false when it stalls.
bool stepClockUntil(ManualClock& clock, const std::function<bool()>& done)
{
    for (;;) {
        if (!QTest::qWaitFor([&] { return done() || clock.msUntilNext(); }, 5000))
            return false;
        if (done())
            return true;
        clock.advance(*clock.msUntilNext());
    }
}

} // namespace

class TestBackendRequest : public QObject
{
    Q_OBJECT
private slots:
    void readyBackendAnswersAtOnce()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:1"), "token");
        // Answered before the event loop turns: nothing is polled or waited for.
        std::optional<Wait> answered;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> { answered = co_await waitFor(t, &endpoint, 20); });
        QVERIFY(answered);
        const Wait& result = *answered;
        QVERIFY(result);
        QCOMPARE(result->baseURL, QUrl("http://127.0.0.1:1"));
        QCOMPARE(endpoint.startCount(), 0);
    }

    void startsOnlyAnIdleOrFailedBackend_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("starts");
        QTest::newRow("idle") << int(BackendState::Kind::Idle) << 1;
        QTest::newRow("failed") << int(BackendState::Kind::Failed) << 1;
        QTest::newRow("starting") << int(BackendState::Kind::Starting) << 0;
    }
    void startsOnlyAnIdleOrFailedBackend()
    {
        QFETCH(int, state);
        QFETCH(int, starts);
        StaticBackendEndpoint endpoint;
        switch (BackendState::Kind(state)) {
        case BackendState::Kind::Idle: endpoint.setState(BackendState::idle()); break;
        case BackendState::Kind::Failed: endpoint.setState(BackendState::failed("boom")); break;
        default: endpoint.setState(BackendState::starting()); break;
        }
        // Readiness arrives through the change signal, well before the next poll.
        QTimer::singleShot(30, &endpoint, [&endpoint] { endpoint.setReady(QUrl("http://127.0.0.1:2"), "t"); });
        const auto result = awaitTask<Wait>([&](CancelToken t) { return waitFor(t, &endpoint, 5); });
        QVERIFY(result && *result);
        QCOMPARE(endpoint.startCount(), starts);
    }

    void emptyTokenIsNotReady()
    {
        StaticBackendEndpoint endpoint;
        endpoint.setState(BackendState::starting());
        endpoint.setBaseURL(QUrl("http://127.0.0.1:3"));
        ManualClock clock;
        std::optional<Wait> answered;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> { answered = co_await waitFor(t, &endpoint, 0.4, &clock); });
        QVERIFY(stepClockUntil(clock, [&] { return answered.has_value(); }));
        QVERIFY(!*answered);
        // Waited out the whole limit on the clock, and not a poll longer.
        QCOMPARE(clock.nowMs(), qint64(400));
    }

    void limitOfZeroMeansTwentySeconds()
    {
        StaticBackendEndpoint endpoint;
        endpoint.setState(BackendState::starting());
        QTimer::singleShot(700, &endpoint, [&endpoint] { endpoint.setReady(QUrl("http://127.0.0.1:4"), "t"); });
        const auto result = awaitTask<Wait>([&](CancelToken t) { return waitFor(t, &endpoint, 0); });
        QVERIFY(result && *result);
    }

    void noBackendIsNothingAtOnce()
    {
        const auto result = awaitTask<Wait>([](CancelToken t) { return waitFor(t, nullptr, 20); });
        QVERIFY(result && !*result);
    }

    void tokenGoesOnlyToTheBackendOrigin()
    {
        ScriptedHttpServer backend([](const auto&) { return ScriptedHttpServer::json(200, "{}"); });
        ScriptedHttpServer other([](const auto&) { return ScriptedHttpServer::json(200, "{}"); });
        StaticBackendEndpoint endpoint(backend.baseUrl(), "secret-token");
        const BackendConnection connection{&endpoint, backend.baseUrl()};
        QNetworkAccessManager* session = makeLoopbackSession(this);

        auto send = [&](const QUrl& url) {
            return awaitTask<BackendReply>([&](CancelToken t) {
                return sendBackendRequest(t, session, makeBackendRequest(connection, url));
            });
        };
        QVERIFY(send(backend.baseUrl().resolved(QUrl("/x")))->isOK());
        QVERIFY(send(other.baseUrl().resolved(QUrl("/x")))->isOK());
        QCOMPARE(backend.requests.size(), 1);
        QCOMPARE(other.requests.size(), 1);
        QCOMPARE(backend.requests[0].headers.value("x-auth-token"), QByteArray("secret-token"));
        QVERIFY(!other.requests[0].headers.contains("x-auth-token"));
        QVERIFY(!backend.requests[0].headers.contains("content-type"));
    }

    void redirectsAreNotFollowed()
    {
        ScriptedHttpServer elsewhere([](const auto&) { return ScriptedHttpServer::json(200, "{}"); });
        ScriptedHttpServer backend([&](const auto&) {
            ScriptedHttpServer::Response moved{302, {}, {{"Location", elsewhere.baseUrl().toEncoded() + "/steal"}}, 0};
            return moved;
        });
        StaticBackendEndpoint endpoint(backend.baseUrl(), "secret-token");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return sendBackendRequest(t, session, makeBackendRequest({&endpoint, backend.baseUrl()}, backend.baseUrl()));
        });
        QVERIFY(reply);
        QCOMPARE(reply->status, std::optional<int>(302));
        QVERIFY(!reply->isSuccess());
        QTest::qWait(100);
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void totalTimeOutAbortsAndSaysSo()
    {
        ScriptedHttpServer silent([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
        StaticBackendEndpoint endpoint(silent.baseUrl(), "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        BackendRequest request = makeBackendRequest({&endpoint, silent.baseUrl()}, silent.baseUrl().resolved(QUrl("/slow")));
        request.timeout = 300ms;
        ManualClock clock;
        request.clock = &clock;
        std::optional<BackendReply> reply;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> { reply = co_await sendBackendRequest(t, session, request); });
        QTRY_COMPARE(silent.requests.size(), 1);
        // The time-out is the only thing left, due at its full length.
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(300));
        clock.advance(299);
        QVERIFY(!reply);
        clock.advance(1);
        QTRY_VERIFY(reply);
        QVERIFY(reply->sent);
        QVERIFY(reply->timedOut);
        QVERIFY(!reply->status);
        QVERIFY(!reply->data);
        QVERIFY(reply->error);
        QCOMPARE(backendFailureText(*reply), QStringLiteral("Request timed out — try again."));
    }

    void refusedConnectionIsATransportError()
    {
        quint16 port = 0;
        {
            ScriptedHttpServer gone;
            port = gone.port();
        }
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
        StaticBackendEndpoint endpoint(base, "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return sendBackendRequest(t, session, makeBackendRequest({&endpoint, base}, base));
        });
        QVERIFY(reply);
        QVERIFY(reply->error && !reply->status && !reply->timedOut);
        QCOMPARE(backendFailureText(*reply), QStringLiteral("Backend unavailable."));
    }

    void requestJSONWantsExactly200()
    {
        int status = 200;
        QByteArray body;
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        auto request = [&](QMap<QString, QString> query = {}, QByteArray method = "GET") {
            return awaitTask<std::optional<QJsonValue>>([&](CancelToken t) {
                return requestBackendJSON(t, &endpoint, session, "items", query, method);
            }).value();
        };

        status = 201;
        body = "{\"a\":1}";
        QVERIFY(!request());
        status = 200;
        body = "";
        QVERIFY(!request());
        body = "[1,2]";
        QCOMPARE(request(), std::optional<QJsonValue>(QJsonArray{1, 2}));
        QCOMPARE(server.requests.last().target, QByteArray("/items"));
        request({{"q", "a+b c"}, {"x", "/"}}, "DELETE");
        QCOMPARE(server.requests.last().method, QByteArray("DELETE"));
        QCOMPARE(server.requests.last().target, QByteArray("/items?q=a%2Bb%20c&x=%2F"));
    }

    void postExpectingOKWantsExactly200()
    {
        int status = 204;
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::Response{status, {}, {}, 0}; });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        auto post = [&] {
            return *awaitTask<bool>([&](CancelToken t) { return postBackendExpectingOK(t, &endpoint, session, "/app/x/"); });
        };
        QVERIFY(!post());
        status = 200;
        QVERIFY(post());
        QCOMPARE(server.requests.last().method, QByteArray("POST"));
        QCOMPARE(server.requests.last().target, QByteArray("/app/x"));
        QVERIFY(!server.requests.last().headers.contains("content-type"));
    }

    void requestDataKeepsBodyAndStatus()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(500, "{\"error\":\"doctor failed\"}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, &endpoint, session, "diagnostics/doctor", "POST", {}, QJsonObject{{"deep", true}}, 120s);
        });
        QVERIFY(reply);
        QCOMPARE(reply->status, std::optional<int>(500));
        QCOMPARE(*reply->data, QByteArray("{\"error\":\"doctor failed\"}"));
        QVERIFY(!reply->error);
        QCOMPARE(server.requests.last().headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(server.requests.last().body, QByteArray("{\"deep\":true}"));

    }

    void multipartBodyStreamsAFileToTheBackend()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QTemporaryFile upload;
        QVERIFY(upload.open());
        const QByteArray content = QByteArray("line of the attachment\n").repeated(4096);
        upload.write(content);
        upload.close();

        auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        QHttpPart text;
        text.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArrayLiteral("form-data; name=\"text\""));
        text.setBody("see the file");
        QHttpPart thread;
        thread.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArrayLiteral("form-data; name=\"thread_id\""));
        thread.setBody("t-multipart");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArrayLiteral("form-data; name=\"files\"; filename=\"notes.txt\""));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        auto* device = new QFile(upload.fileName(), body.get()); // streamed, not read whole
        QVERIFY(device->open(QIODevice::ReadOnly));
        file.setBodyDevice(device);
        body->append(text);
        body->append(thread);
        body->append(file);

        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        const BackendConnection connection{&endpoint, backend.baseUrl()};
        const QUrl url = backend.baseUrl().resolved(QUrl("/message"));
        BackendRequest request = makeBackendRequest(connection, url, "POST");
        request.multipartBody = body;
        body.reset(); // the request keeps it alive until it ends
        QNetworkAccessManager* session = makeLoopbackSession(this);
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) { return sendBackendRequest(t, session, request); });
        QVERIFY(reply);
        QCOMPARE(reply->status, std::optional<int>(200));
        const QJsonObject answer = QJsonDocument::fromJson(*reply->data).object();
        QCOMPARE(answer.value("queued").toBool(), true);
        QVERIFY(answer.value("file_errors").toArray().isEmpty());
    }

    // Qt reads a body on the thread that sent the request; a big file must not be read on the
    // caller's (the GUI) thread, and the body comes back to it to be released there.
    void multipartBodyIsReadOffTheCallingThread()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(201, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        const BackendConnection connection{&endpoint, server.baseUrl()};
        BackendRequest request = makeBackendRequest(connection, server.baseUrl().resolved(QUrl("/message")), "POST");
        const QByteArray content = QByteArray("0123456789abcdef").repeated(64 * 1024); // 1 MB
        ReaderRecordingBuffer* file = nullptr;
        std::shared_ptr<QHttpMultiPart> body = recordedUploadBody(content, &file);
        const std::weak_ptr<QHttpMultiPart> released = body;
        request.multipartBody = std::move(body);

        QNetworkAccessManager* session = makeLoopbackSession(this);
        auto reply = awaitTask<BackendReply>([&](CancelToken t) { return sendBackendRequest(t, session, request); });
        QVERIFY(reply);
        QCOMPARE(reply->status, std::optional<int>(201));
        QCOMPARE(reply->data, std::optional<QByteArray>("{\"ok\":true}"));
        QCOMPARE(server.requests.size(), 1);
        const QByteArray sent = server.requests.first().body;
        QVERIFY(sent.contains(content));
        QVERIFY(sent.contains("filename=\"big.bin\""));
        QVERIFY(sent.endsWith("--kavo-test-boundary--\r\n"));

        const QSet<QThread*> readers = file->readers();
        QVERIFY(!readers.isEmpty());
        QVERIFY(!readers.contains(QThread::currentThread()));
        QVERIFY(readers.contains(MultipartUpload::uploadThread()));
        QTRY_COMPARE(request.multipartBody->thread(), QThread::currentThread());
        request.multipartBody.reset();
        QVERIFY(released.expired());
    }

    // A cancelled or timed-out upload is aborted on the upload thread and its body still comes
    // back to be released on the GUI thread.
    void multipartUploadEndsOnCancelAndTimeOut_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("timed out") << false;
    }

    void multipartUploadEndsOnCancelAndTimeOut()
    {
        QFETCH(bool, cancel);
        ScriptedHttpServer silent([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
        StaticBackendEndpoint endpoint(silent.baseUrl(), "t");
        const BackendConnection connection{&endpoint, silent.baseUrl()};
        BackendRequest request = makeBackendRequest(connection, silent.baseUrl().resolved(QUrl("/message")), "POST");
        request.timeout = cancel ? 30s : 300ms;
        ReaderRecordingBuffer* file = nullptr;
        std::shared_ptr<QHttpMultiPart> body = recordedUploadBody(QByteArray(4096, 'x'), &file);
        const std::weak_ptr<QHttpMultiPart> released = body;
        request.multipartBody = std::move(body);
        QNetworkAccessManager* session = makeLoopbackSession(this);

        std::optional<BackendReply> outcome;
        bool continued = false;
        {
            OwnedTask task;
            task.start([&](CancelToken t) -> QCoro::Task<> {
                BackendRequest sent = std::move(request);
                QCoro::Task<BackendReply> send = sendBackendRequest(t, session, std::move(sent));
                outcome = co_await t.task(std::move(send));
                continued = true;
            });
            QTRY_COMPARE(silent.requests.size(), 1);
            if (cancel) {
                task.cancel();
                QTest::qWait(50);
            } else {
                QTRY_VERIFY(continued);
            }
        }
        if (cancel) {
            QVERIFY(!continued);
        } else {
            QVERIFY(outcome);
            QVERIFY(outcome->timedOut);
            QCOMPARE(outcome->error, std::optional<QString>("timed out"));
            QVERIFY(!outcome->status);
        }
        QTRY_VERIFY(released.expired());
    }

    void cancellingAbortsTheRequest()
    {
        ScriptedHttpServer silent([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
        StaticBackendEndpoint endpoint(silent.baseUrl(), "t");
        QNetworkAccessManager* session = makeLoopbackSession(this);
        bool continued = false;
        OwnedTask task;
        const BackendConnection connection{&endpoint, silent.baseUrl()};
        const BackendRequest request = makeBackendRequest(connection, silent.baseUrl());
        task.start([&](CancelToken t) -> QCoro::Task<> {
            QCoro::Task<BackendReply> send = sendBackendRequest(t, session, request);
            co_await t.task(std::move(send));
            continued = true;
        });
        QTRY_COMPARE(silent.requests.size(), 1);
        task.cancel();
        QTest::qWait(100);
        QVERIFY(!continued);
        QVERIFY(!task.isRunning());
    }
};

KAVO_TEST(TestBackendRequest)
#include "TestBackendRequest.moc"
