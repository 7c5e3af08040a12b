#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// A reply that ended while the pane's stream was closed does not leave the pane working.
class TestChatMissedTurnEnd : public QObject
{
    Q_OBJECT
private slots:
    void aStreamOpenedAfterTheReplyEndedEndsTheTurn()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        LiveChat::BoundModel model;
        model.bind(QStringLiteral("missed-1"), &endpoint);
        // The pane saw the reply start, then let go of its stream.
        model.handleStreamEvent(QStringLiteral(R"({"type":"send_button","state":"stop"})"));
        QCOMPARE(model.sendButtonState(), QStringLiteral("stop"));
        QVERIFY(LiveChat::postSend(backend, QStringLiteral("missed-1"), QStringLiteral("hello")));
        // The reply is stored whole before the stream opens again.
        QNetworkAccessManager session;
        QVERIFY(QTest::qWaitFor([&] {
            QNetworkRequest request(backend.baseUrl().resolved(QUrl(QStringLiteral("chat/thread_state?thread_id=missed-1"))));
            request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
            QNetworkReply* reply = session.get(request);
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
                return false;
            const bool ended = !QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("running")).toBool(true);
            reply->deleteLater();
            return ended;
        }, 15000));

        OwnedTask stream;
        const QUrl base = backend.baseUrl();
        const QString token = backend.token();
        stream.start([&model, base, token](CancelToken cancel) { return model.eventStream()->connectEventStream(cancel, base, "missed-1", token); });
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionState(), ConnectionState::connected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        stream.cancel();
    }
};

KAVO_TEST(TestChatMissedTurnEnd)
#include "TestChatMissedTurnEnd.moc"
