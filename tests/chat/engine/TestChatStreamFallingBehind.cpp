#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// A pane whose stream the backend closed mid-reply, its reader too far behind, ends up showing
// the reply the backend stored, not the part that reached it before the close.
class TestChatStreamFallingBehind : public QObject
{
    Q_OBJECT

    static QString tableReply(int rows)
    {
        QString text = QStringLiteral("| Row | Value |\n|---|---|\n");
        for (int row = 1; row <= rows; ++row)
            text += QStringLiteral("| %1 | value %1 |\n").arg(row);
        return text;
    }

    static std::optional<QJsonValue> getJSON(const StandinBackend& backend, const QString& path)
    {
        QNetworkAccessManager session;
        QNetworkRequest request(backend.baseUrl().resolved(QUrl(path)));
        request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
        QNetworkReply* reply = session.get(request);
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const QByteArray body = finished ? reply->readAll() : QByteArray();
        reply->deleteLater();
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isNull())
            return std::nullopt;
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }

    static QString storedReply(const StandinBackend& backend, const QString& threadID)
    {
        const std::optional<QJsonValue> rows = getJSON(backend, QStringLiteral("chat/messages?thread_id=") + threadID);
        QString text;
        if (rows && rows->isArray()) {
            for (const QJsonValue& row : rows->toArray()) {
                if (row.toObject().value(QStringLiteral("role")).toString() == QLatin1String("assistant"))
                    text = row.toObject().value(QStringLiteral("content")).toString();
            }
        }
        return text;
    }

    // A pane whose reload after the gap runs while the reply still does, and whose stream opens
    // again only once the backend has ended that reply: the reply's last events reach no stream.
    class LateReattachModel : public ChatViewModel
    {
    public:
        const StandinBackend* backend = nullptr;
        QString thread;
        bool replyEndedInGap = false;

    protected:
        QCoro::Task<> reloadHistoryAfterStreamGap(CancelToken token, QString threadID) override
        {
            co_await token.task(ChatViewModel::reloadHistoryAfterStreamGap(token, threadID));
            const StandinBackend* standin = backend;
            const QString id = thread;
            replyEndedInGap = QTest::qWaitFor([standin, id] { return replyOver(*standin, id); }, 60000);
        }
    };

    static bool replyOver(const StandinBackend& backend, const QString& threadID)
    {
        const std::optional<QJsonValue> state = getJSON(backend, QStringLiteral("chat/thread_state?thread_id=") + threadID);
        return state && !state->toObject().value(QStringLiteral("running")).toBool(true) && !storedReply(backend, threadID).isEmpty();
    }

private slots:
    void aReplyThatEndedWhileTheStreamWasClosedIsShownAsStored()
    {
        const QString reply = tableReply(3000);
        const QJsonObject turn{{"match", ""}, {"reply", reply}, {"piece_size", 200}, {"piece_delay", 0.01}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        const QString address = server.baseUrl();
        // A reader one event behind has its stream closed by the backend: the burst that opens a
        // reply closes the pane's stream.
        qputenv("KAVO_TEST_EVENT_QUEUE_SIZE", "1");
        StandinBackend backend;
        const bool started = backend.start();
        qunsetenv("KAVO_TEST_EVENT_QUEUE_SIZE");
        QVERIFY2(started, qPrintable(backend.standardError()));
        const QJsonObject modelSettings{{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                                        {"backend_base_url", address}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
        QVERIFY(LiveChat::postPreferences(backend, modelSettings));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        LateReattachModel model;
        model.backend = &backend;
        model.thread = QStringLiteral("behind-1");
        model.setStreamRetryDelay([](int) { return std::chrono::milliseconds(0); });
        QVERIFY(LiveChat::attach(model, endpoint, model.thread));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("The whole table, please"), [&] {
            return QTest::qWaitFor([&] { return replyOver(backend, model.thread); }, 60000);
        }));
        QCOMPARE(storedReply(backend, model.thread), reply);
        QTRY_VERIFY_WITH_TIMEOUT(model.replyEndedInGap, 30000);

        QTRY_COMPARE_WITH_TIMEOUT(model.connectionState(), ConnectionState::connected(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text == reply, 30000);
        QVERIFY(!LiveChat::lastAgent(model)->isStreaming);
        model.disconnect();
    }
};

KAVO_TEST(TestChatStreamFallingBehind)
#include "TestChatStreamFallingBehind.moc"
