#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

// Replies the model server never finished, against the real stand-in: the transcript keeps them
// and offers to try again, live and after the conversation is loaded anew.
class TestChatInterruptedReplies : public QObject
{
    Q_OBJECT

    static QString deadModelAddress()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    }

    static QJsonObject externalModelAt(const QString& address)
    {
        return {{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                {"backend_base_url", address}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
    }

    static bool sendUnanswered(ChatViewModel& model, const QString& text)
    {
        bool accepted = false;
        OwnedTask send;
        send.start([&model, &accepted, text](CancelToken cancel) -> QCoro::Task<> {
            QCoro::Task<bool> request = model.sendMessage(cancel, text);
            accepted = co_await cancel.task(std::move(request));
        });
        return QTest::qWaitFor([&] { return accepted; }, 10000)
            && QTest::qWaitFor([&] { return model.sendError().has_value(); }, 20000);
    }

private slots:
    void aMessageTheModelServerNeverAnswersOffersTheRetry()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, externalModelAt(deadModelAddress())));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("down-1")));
        QVERIFY(sendUnanswered(model, QStringLiteral("Are you there?")));

        QVERIFY(model.sendError()->startsWith(QStringLiteral("Nothing answers at")));
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(model.canRetryInterruptedReply(true));
        QCOMPARE(model.interruptedOffersByThread().value(QStringLiteral("down-1")), model.messages().first().id());
        model.disconnect();
    }

    void aStoredCutOffReplyOffersTheRetryWhenLoadedAgain()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, externalModelAt(deadModelAddress())));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        {
            ChatViewModel first;
            QVERIFY(LiveChat::attach(first, endpoint, QStringLiteral("down-2")));
            QVERIFY(sendUnanswered(first, QStringLiteral("Still there?")));
            QTRY_COMPARE_WITH_TIMEOUT(first.sendButtonState(), QStringLiteral("send"), 10000);
            first.disconnect();
        }

        // A fresh model, as after a restart, loads the conversation from the backend.
        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("down-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 10000);
        QCOMPARE(model.messages().size(), 1); // the empty cut-off reply shows no bubble
        QVERIFY(model.canRetryInterruptedReply(true));

        // Dismissed, it stays dismissed when the conversation is loaded again.
        model.clearInterruptedState();
        QVERIFY(!model.interruptedStripVisible());
        model.disconnect();
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("down-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty(), 10000);
        QVERIFY(!model.interruptedStripVisible());
        model.disconnect();
    }
};

KAVO_TEST(TestChatInterruptedReplies)
#include "TestChatInterruptedReplies.moc"
