#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

class TestChatTurnStream : public QObject
{
    Q_OBJECT
private slots:
    void sendStreamsTheReplyIntoTheTranscript_data()
    {
        QTest::addColumn<bool>("reveal");
        QTest::newRow("revealed in steps") << true;
        QTest::newRow("whole flushes") << false;
    }
    void sendStreamsTheReplyIntoTheTranscript()
    {
        QFETCH(bool, reveal);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), reveal);
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        int notifications = 0;
        QObject context;
        ChatViewModel::replyReadyPoster() = [&notifications](const QString&, const QString&) { ++notifications; };
        QStringList spoken;
        ChatViewModel::finishedReplySpeech().speakAgentReply = [&spoken](const QString& text, BackendEndpoint*) { spoken << text; };

        LiveChat::BoundModel model;
        model.bind("turn-1", &endpoint);
        // Partial texts the transcript showed while the reply streamed.
        QStringList partials;
        connect(&model, &ChatViewModel::messagesChanged, &context, [&model, &partials] {
            const QList<ChatMessage>& messages = model.messages();
            if (!messages.isEmpty() && messages.last().isStreaming && !messages.last().text.isEmpty()
                && (partials.isEmpty() || partials.last() != messages.last().text))
                partials << messages.last().text;
        });
        OwnedTask stream;
        QVERIFY(LiveChat::openStream(stream, model, backend.baseUrl(), QStringLiteral("turn-1"), backend.token()));

        QVERIFY(LiveChat::sendAndWaitTurn(model, QStringLiteral("hello")));

        const QList<ChatMessage>& messages = model.messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(0).isUser());
        QCOMPARE(messages.at(0).text, QStringLiteral("hello"));
        const ChatMessage& reply = messages.at(1);
        QCOMPARE(reply.bubbleType, BubbleType::agent);
        QVERIFY(reply.text.startsWith("No language model is configured, so this is a built-in reply."));
        QVERIFY(!reply.isStreaming);
        QVERIFY(reply.renderedContent);
        QCOMPARE(reply.messageIndex, 1);
        QVERIFY(!model.isThinking());
        QVERIFY(!model.spinnerStartedAt());
        QVERIFY(model.turn()->chunkBuffer().isEmpty());
        QVERIFY(model.turn()->ignoreChunksUntilNextMessage());
        QVERIFY(partials.size() >= 2); // the reply grew on screen before it was final
        for (const QString& partial : partials)
            QVERIFY(reply.text.startsWith(partial));
        // The streamed text was already the final text: the reply still counts as finished.
        QCOMPARE(notifications, 1);
        QTRY_COMPARE(spoken, QStringList{reply.text});
        // The echo of the sent message cleared the composer once.
        QCOMPARE(model.composerClearTick(), quint64(1));
        QVERIFY(!model.awaitingComposerClearAfterSend());

        ChatViewModel::finishedReplySpeech() = {};
        ChatViewModel::replyReadyPoster() = {};
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
    }

    void backendGoneMidReplyKeepsWhatArrived()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), false);
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.2");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        LiveChat::BoundModel model;
        model.bind("turn-2", &endpoint);
        model.eventStream()->setStreamRetryDelay([](int) { return std::chrono::milliseconds(20); });
        OwnedTask stream;
        QVERIFY(LiveChat::openStream(stream, model, backend.baseUrl(), QStringLiteral("turn-2"), backend.token()));

        bool accepted = false;
        OwnedTask send;
        send.start([&model, &accepted](CancelToken cancel) -> QCoro::Task<> {
            QCoro::Task<bool> request = model.sendMessage(cancel, QStringLiteral("hello"));
            accepted = co_await cancel.task(std::move(request));
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(model.messages().size() == 2 && model.messages().last().text.size() > 10,
                                  qPrintable(QStringLiteral("%1 messages, the last %2 characters; button \"%3\", stream %4")
                                                 .arg(model.messages().size())
                                                 .arg(model.messages().isEmpty() ? 0 : model.messages().last().text.size())
                                                 .arg(model.sendButtonState())
                                                 .arg(model.connectionState() == ConnectionState::connected() ? QStringLiteral("connected")
                                                                                                            : QStringLiteral("not connected"))),
                                  10000);
        QCOMPARE(model.sendButtonState(), QStringLiteral("stop"));

        const QString shown = model.messages().last().text;
        backend.stop();
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        const QList<ChatMessage> tail = model.history()->interruptedTailByThread().value("turn-2");
        QCOMPARE(tail.size(), 1);
        // What had arrived stays, with whatever was still buffered when the stream ended.
        QVERIFY(tail.first().text.startsWith(shown));
        QVERIFY(shown.startsWith("No language"));
        QVERIFY(!tail.first().isStreaming);
        QCOMPARE(model.history()->interruptedOffersByThread().value("turn-2"), model.messages().first().id());
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        QVERIFY(model.history()->preserveInterruptedTailByThread().contains("turn-2"));
        stream.cancel();
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
    }

    // A model that writes faster than the pane reads keeps the pane's stream open: the strip's
    // state stays "connected" for the whole reply, and the reply arrives whole on that stream.
    void aReplyFasterThanItsReaderStreamsWhileConnected()
    {
        QString reply;
        for (int line = 1; line <= 200; ++line)
            reply += QStringLiteral("Line %1 of a long reply with **bold** words and `code`.\n").arg(line);
        const QJsonObject turn{{"match", ""}, {"reply", reply}, {"piece_size", 12}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        // A queue of two events: the reply's pieces outpace any reader.
        qputenv("KAVO_TEST_EVENT_QUEUE_SIZE", "2");
        StandinBackend backend;
        const bool started = backend.start();
        qunsetenv("KAVO_TEST_EVENT_QUEUE_SIZE");
        QVERIFY2(started, qPrintable(backend.standardError()));
        QVERIFY(LiveChat::answerWithModel(backend, server.baseUrl()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatViewModel model;
        // No history reload after a gap fills in what a closed stream missed.
        model.eventStream()->setStreamRetryDelay([](int) { return std::chrono::hours(1); });
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("fast-model-1")));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionState(), ConnectionState::connected(), 15000);
        QList<ConnectionState> states;
        QObject context;
        connect(&model, &ChatViewModel::connectionStateChanged, &context, [&model, &states] { states << model.connectionState(); });

        QVERIFY2(LiveChat::sendAndWaitTurn(model, QStringLiteral("Tell me everything")),
                 states.isEmpty() ? "the turn did not end" : "the stream was closed and retried while the reply streamed");
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && !LiveChat::lastAgent(model)->isStreaming, 30000);
        QCOMPARE(LiveChat::lastAgent(model)->text, reply);
        QCOMPARE(states, QList<ConnectionState>{});
        QCOMPARE(model.connectionState(), ConnectionState::connected());
        model.disconnect();
    }

    // Leaving a conversation while its reply streams and coming back before it ends: what it had
    // shown stays on screen while the reply goes on, and the whole reply replaces it at the end.
    void aReplyReturnedToKeepsWhatItShowed()
    {
        const QString reply = QStringLiteral("Words that keep coming slowly. ").repeated(60);
        const QJsonObject turn{{"match", ""}, {"reply", reply}, {"piece_delay", 0.05}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::answerWithModel(backend, server.baseUrl()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("returned-1")));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("Tell me a long story"), [&] {
            return QTest::qWaitFor([&] {
                const std::optional<ChatMessage> agent = LiveChat::lastAgent(model);
                return model.sendButtonState() == QLatin1String("stop") && agent && agent->text.size() > 40;
            }, 15000);
        }));
        model.switchThread(&endpoint, QStringLiteral("returned-2"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isTransitioning(), 15000);

        model.switchThread(&endpoint, QStringLiteral("returned-1"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isTransitioning() && !model.isConnecting(), 15000);
        QCOMPARE(model.sendButtonState(), QStringLiteral("stop"));
        const std::optional<ChatMessage> kept = LiveChat::lastAgent(model);
        QVERIFY2(kept && reply.startsWith(kept->text) && kept->text.size() > 40, "the reply's text shown before leaving is gone");

        QVERIFY(LiveChat::waitTurnOver(model));
        QTRY_COMPARE_WITH_TIMEOUT(LiveChat::lastAgent(model)->text, reply, 30000);
        const qsizetype agents = std::count_if(model.messages().cbegin(), model.messages().cend(), [](const ChatMessage& message) {
            return !message.isUser() && message.bubbleType == BubbleType::agent;
        });
        QCOMPARE(agents, qsizetype(1));
        model.disconnect();
    }
};

KAVO_TEST(TestChatTurnStream)
#include "TestChatTurnStream.moc"
