#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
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
        return LiveChat::sendAndWait(model, text, [&model] {
            return QTest::qWaitFor([&] { return model.sendError().has_value(); }, 20000);
        });
    }

    // The scripted model server, started with `script`; its address, or empty when it did not start.
    static QString startModelServer(QProcess& server, const QJsonObject& script)
    {
        const QString scriptPath = QDir::temp().filePath(QStringLiteral("kavo-interrupted-script-%1.json").arg(QCoreApplication::applicationPid()));
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
            return {};
        file.close();
        server.setProgram(QStringLiteral("python3"));
        server.setArguments({QDir(StandinBackend::backendDirectory()).filePath(QStringLiteral("../tests/support/scripted_model_server.py")),
                             QStringLiteral("--script"), scriptPath});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        QByteArray output;
        if (!QTest::qWaitFor([&] {
                output += server.readAllStandardOutput();
                return output.contains('\n');
            }, 15000))
            return {};
        QFile::remove(scriptPath); // read at its start
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("^LISTENING (\\d+)")).match(QString::fromUtf8(output));
        return port.hasMatch() ? QStringLiteral("http://127.0.0.1:%1/v1").arg(port.captured(1)) : QString();
    }

private slots:
    void aModelServerDyingMidReplyKeepsTheReplyAsInterrupted()
    {
        QProcess server;
        const QJsonObject turn{{"match", ""}, {"reply", QString(QStringLiteral("Words that keep coming slowly. ")).repeated(60)},
                               {"piece_delay", 0.05}};
        const QString address = startModelServer(server, {{"turns", QJsonArray{turn}}});
        QVERIFY(!address.isEmpty());
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, externalModelAt(address)));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("dies-1")));
        bool accepted = false;
        OwnedTask send;
        send.start([&model, &accepted](CancelToken cancel) -> QCoro::Task<> {
            QCoro::Task<bool> request = model.sendMessage(cancel, QStringLiteral("Tell me a long story"));
            accepted = co_await cancel.task(std::move(request));
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text.size() > 40, 15000);
        server.kill();
        server.waitForFinished(5000);

        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QCOMPARE(*model.sendError(), QStringLiteral("The model's reply was cut off."));
        const std::optional<ChatMessage> kept = LiveChat::lastAgent(model);
        QVERIFY(kept && kept->text.startsWith(QStringLiteral("Words that keep coming slowly.")));
        QVERIFY(!kept->isStreaming);
        QVERIFY(model.canRetryInterruptedReply(true));
        model.disconnect();
    }

    void aFailedReplyKeepsTheAnswerBeforeIt()
    {
        QProcess server;
        const QJsonArray turns{QJsonObject{{"match", "broken"}, {"status", 500}},
                               QJsonObject{{"match", ""}, {"reply", "The first answer stays."}}};
        const QString address = startModelServer(server, {{"turns", turns}});
        QVERIFY(!address.isEmpty());
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, externalModelAt(address)));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("fails-2")));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("Hello"), [&model] { return LiveChat::waitTurnOver(model); }));
        QCOMPARE(LiveChat::lastAgent(model)->text, QStringLiteral("The first answer stays."));
        QVERIFY(sendUnanswered(model, QStringLiteral("a broken story")));
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QStringList texts;
        for (const ChatMessage& message : model.messages())
            texts << message.text;
        QCOMPARE(texts, (QStringList{"Hello", "The first answer stays.", "a broken story"}));
        server.kill();
        server.waitForFinished(5000);
        model.disconnect();
    }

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
