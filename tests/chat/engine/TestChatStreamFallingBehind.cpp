#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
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
        return storedReplyRow(backend, threadID).value(QStringLiteral("content")).toString();
    }

    // A pane whose reload after the gap runs while the reply still does, and whose stream opens
    // again only once the backend has ended that reply: the reply's last events reach no stream.
    // With a model server to stop in the gap, the reply ends there cut off instead.
    class LateReattachModel : public ChatViewModel
    {
    public:
        const StandinBackend* backend = nullptr;
        ScriptedModelServer* serverToStopInGap = nullptr;
        QString thread;
        bool replyEndedInGap = false;

    protected:
        QCoro::Task<> reloadHistoryAfterStreamGap(CancelToken token, QString threadID) override
        {
            co_await token.task(ChatViewModel::reloadHistoryAfterStreamGap(token, threadID));
            if (serverToStopInGap) {
                serverToStopInGap->kill();
                serverToStopInGap = nullptr;
            }
            const StandinBackend* standin = backend;
            const QString id = thread;
            replyEndedInGap = QTest::qWaitFor([standin, id] { return replyOver(*standin, id); }, 60000);
        }
    };

    static bool replyOver(const StandinBackend& backend, const QString& threadID)
    {
        const std::optional<QJsonValue> state = getJSON(backend, QStringLiteral("chat/thread_state?thread_id=") + threadID);
        return state && !state->toObject().value(QStringLiteral("running")).toBool(true)
               && !storedReplyRow(backend, threadID).isEmpty();
    }

    static QJsonObject storedReplyRow(const StandinBackend& backend, const QString& threadID)
    {
        const std::optional<QJsonValue> rows = getJSON(backend, QStringLiteral("chat/messages?thread_id=") + threadID);
        QJsonObject last;
        if (rows && rows->isArray()) {
            for (const QJsonValue& row : rows->toArray()) {
                if (row.toObject().value(QStringLiteral("role")).toString() == QLatin1String("assistant"))
                    last = row.toObject();
            }
        }
        return last;
    }

    // A backend whose event queue holds one event and that waits for no reader, so the burst
    // that opens a reply closes the pane's stream, over `server` as its model; `pane` attached to it.
    static bool attachBehind(StandinBackend& backend, const ScriptedModelServer& server, StaticBackendEndpoint& endpoint,
                             LateReattachModel& pane)
    {
        qputenv("KAVO_TEST_EVENT_QUEUE_SIZE", "1");
        qputenv("KAVO_TEST_EVENT_STALL_SECONDS", "0");
        const bool started = backend.start();
        qunsetenv("KAVO_TEST_EVENT_QUEUE_SIZE");
        qunsetenv("KAVO_TEST_EVENT_STALL_SECONDS");
        if (!started) {
            qWarning("%s", qPrintable(backend.standardError()));
            return false;
        }
        const QJsonObject modelSettings{{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                                        {"backend_base_url", server.baseUrl()}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
        if (!LiveChat::postPreferences(backend, modelSettings))
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        pane.backend = &backend;
        pane.eventStream()->setStreamRetryDelay([](int) { return std::chrono::milliseconds(0); });
        return LiveChat::attach(pane, endpoint, pane.thread);
    }

private slots:
    void aReplyThatEndedWhileTheStreamWasClosedIsShownAsStored()
    {
        const QString reply = tableReply(3000);
        const QJsonObject turn{{"match", ""}, {"reply", reply}, {"piece_size", 200}, {"piece_delay", 0.01}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        StandinBackend backend;
        StaticBackendEndpoint endpoint;
        LateReattachModel model;
        model.thread = QStringLiteral("behind-1");
        QVERIFY(attachBehind(backend, server, endpoint, model));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("The whole table, please"), [&] {
            return QTest::qWaitFor([&] { return replyOver(backend, model.thread); }, 60000);
        }));
        QCOMPARE(storedReply(backend, model.thread), reply);
        QTRY_VERIFY_WITH_TIMEOUT(model.replyEndedInGap, 30000);

        QTRY_COMPARE_WITH_TIMEOUT(model.connectionState(), ConnectionState::connected(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text == reply, 30000);
        QVERIFY(!LiveChat::lastAgent(model)->isStreaming);
        QVERIFY(!model.interruptedStripVisible());
        model.disconnect();
    }

    void aReplyCutOffWhileTheStreamWasClosedIsOfferedAgain()
    {
        const QJsonObject turn{{"match", ""}, {"reply", tableReply(3000)}, {"piece_size", 200}, {"piece_delay", 0.01}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        StandinBackend backend;
        StaticBackendEndpoint endpoint;
        LateReattachModel model;
        model.thread = QStringLiteral("behind-2");
        model.serverToStopInGap = &server;
        QVERIFY(attachBehind(backend, server, endpoint, model));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("The whole table, please"), [&] {
            return QTest::qWaitFor([&] { return replyOver(backend, model.thread); }, 60000);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(model.replyEndedInGap, 30000);
        QCOMPARE(storedReplyRow(backend, model.thread).value(QStringLiteral("kind")).toString(), QStringLiteral("interrupted"));

        QTRY_COMPARE_WITH_TIMEOUT(model.connectionState(), ConnectionState::connected(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 30000);
        // The cut-off reply is not taken for a finished one: it is offered again.
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 30000);
        model.disconnect();
    }
};

KAVO_TEST(TestChatStreamFallingBehind)
#include "TestChatStreamFallingBehind.moc"
