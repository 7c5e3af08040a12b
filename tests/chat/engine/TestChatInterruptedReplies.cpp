#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/PendingWrites.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "support/AccessibilityEar.h"
#include "support/LiveChat.h"
#include "support/RefusingPort.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

// Replies the model server never finished, against the real stand-in: the transcript keeps them
// and offers to try again, live and after the conversation is loaded anew.
class TestChatInterruptedReplies : public QObject
{
    Q_OBJECT

    static QJsonObject externalModelAt(const QString& address)
    {
        return {{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                {"backend_base_url", address}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
    }

    // Whether the backend's history of the thread still holds a reply stored as cut off.
    static bool storesInterruptedReply(BackendEndpoint& endpoint, const QString& threadID)
    {
        auto read = [&](CancelToken token) {
            return requestBackendJSON(token, &endpoint, sharedLoopbackSession(), QStringLiteral("chat/messages"),
                                      {{QStringLiteral("thread_id"), threadID}});
        };
        const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(read, 5000);
        if (!reply || !*reply)
            return true;
        for (const QJsonValue& row : (*reply)->toArray()) {
            if (row.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("interrupted"))
                return true;
        }
        return false;
    }

    static bool sendUnanswered(ChatViewModel& model, const QString& text)
    {
        return LiveChat::sendAndWait(model, text, [&model] {
            return QTest::qWaitFor([&] { return model.sendError().has_value(); }, 20000);
        });
    }

    // The real stand-in, its model server at `address`, and the endpoint a chat reaches it by.
    struct BackendWithModel
    {
        StandinBackend backend;
        StaticBackendEndpoint endpoint;

        bool start(const QString& address)
        {
            if (address.isEmpty() || !backend.start()) {
                qWarning("%s", qPrintable(backend.standardError()));
                return false;
            }
            endpoint.setReady(backend.baseUrl(), backend.token());
            return LiveChat::postPreferences(backend, externalModelAt(address));
        }
    };

    // The chat's strips over `model`, as its view shows them.
    struct ShownStrips
    {
        explicit ShownStrips(ChatViewModel& model, BackendEndpoint& endpoint)
            : controller(&model, &endpoint, nullptr), strips(&controller)
        {
            strips.show();
        }
        ChatStripController controller;
        TurnStatusStrips strips;
    };

    // How often the interrupted strip was announced.
    static int interruptedStripHeard(const AccessibilityEar& ear)
    {
        const QList<AccessibilityEar::Heard> said = ear.announcements();
        return int(std::count_if(said.cbegin(), said.cend(), [](const AccessibilityEar::Heard& heard) {
            return heard.name.startsWith(QStringLiteral("This reply was interrupted."));
        }));
    }

private slots:
    void aModelServerDyingMidReplyKeepsTheReplyAsInterrupted()
    {
        const QJsonObject turn{{"match", ""}, {"reply", QString(QStringLiteral("Words that keep coming slowly. ")).repeated(60)},
                               {"piece_delay", 0.05}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        BackendWithModel stack;
        QVERIFY(stack.start(server.baseUrl()));

        ChatViewModel model;
        ShownStrips shown(model, stack.endpoint);
        AccessibilityEar ear;
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("dies-1")));
        bool accepted = false;
        OwnedTask send;
        send.start([&model, &accepted](CancelToken cancel) -> QCoro::Task<> {
            QCoro::Task<bool> request = model.sendMessage(cancel, QStringLiteral("Tell me a long story"));
            accepted = co_await cancel.task(std::move(request));
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text.size() > 40, 15000);
        server.kill();

        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QCOMPARE(*model.sendError(), QStringLiteral("The model's reply was cut off."));
        const std::optional<ChatMessage> kept = LiveChat::lastAgent(model);
        QVERIFY(kept && kept->text.startsWith(QStringLiteral("Words that keep coming slowly.")));
        QVERIFY(!kept->isStreaming);
        QVERIFY(model.canRetryInterruptedReply(true));
        QVERIFY(kept->isCutOffReply());
        // The turn's end says what cut it; the strip offering the retry does not say it again.
        QVERIFY(shown.strips.interruptedStrip() && shown.strips.interruptedStrip()->isPresented());
        QCOMPARE(interruptedStripHeard(ear), 0);
        // The backend, alive, stored the cut reply itself: a quit has nothing to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(PendingWrites::shared().wouldLose().isEmpty(), 10000);
        QVERIFY(storesInterruptedReply(stack.endpoint, QStringLiteral("dies-1")));

        // Its notice dismissed, the reply still reads as cut off, also loaded anew.
        model.dismissInterruptedReply();
        QVERIFY(!model.interruptedStripVisible());
        QVERIFY(LiveChat::lastAgent(model)->isCutOffReply());
        model.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!storesInterruptedReply(stack.endpoint, QStringLiteral("dies-1")), 10000);
        ChatViewModel later;
        QVERIFY(LiveChat::attach(later, stack.endpoint, QStringLiteral("dies-1")));
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(later), 10000);
        QVERIFY(!later.interruptedStripVisible());
        QCOMPARE(LiveChat::lastAgent(later)->kind, std::optional<QString>(QStringLiteral("interrupted_dismissed")));
        QVERIFY(LiveChat::lastAgent(later)->isCutOffReply());
        later.disconnect();
    }

    void aFailedReplyKeepsTheAnswerBeforeIt()
    {
        const QJsonArray turns{QJsonObject{{"match", "broken"}, {"status", 500}},
                               QJsonObject{{"match", ""}, {"reply", "The first answer stays."}}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", turns}}), qPrintable(error));
        BackendWithModel stack;
        QVERIFY(stack.start(server.baseUrl()));

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("fails-2")));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("Hello"), [&model] { return LiveChat::waitTurnOver(model); }));
        QCOMPARE(LiveChat::lastAgent(model)->text, QStringLiteral("The first answer stays."));
        QVERIFY(sendUnanswered(model, QStringLiteral("a broken story")));
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QStringList texts;
        for (const ChatMessage& message : model.messages())
            texts << message.text;
        QCOMPARE(texts, (QStringList{"Hello", "The first answer stays.", "a broken story"}));
        model.disconnect();
    }

    void aMessageTheModelServerNeverAnswersOffersTheRetry()
    {
        const RefusingPort deadModel;
        BackendWithModel stack;
        QVERIFY(stack.start(deadModel.url(QStringLiteral("/v1"))));

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("down-1")));
        QVERIFY(sendUnanswered(model, QStringLiteral("Are you there?")));

        QVERIFY(model.sendError()->startsWith(QStringLiteral("Nothing answers at")));
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(model.canRetryInterruptedReply(true));
        QCOMPARE(model.history()->interruptedOffersByThread().value(QStringLiteral("down-1")), model.messages().first().id());
        model.disconnect();
    }

    // A reply cut off, a question the dead server never answered, the server back: the retry's
    // answer shows once, however its stream and the reloads around it interleave.
    void aRetriedAnswerAfterTheModelServerCameBackShowsOnce()
    {
        const QString answer = QStringLiteral("Hello! Here is a short answer.");
        const QJsonArray turns{QJsonObject{{"match", "slow"}, {"reply", QString(QStringLiteral("A slow sentence that keeps going. ")).repeated(80)},
                                           {"piece_size", 20}, {"piece_delay", 0.05}},
                               QJsonObject{{"match", ""}, {"reply", answer}}};
        ScriptedModelServer first;
        QString error;
        QVERIFY2(first.start(&error, {{"turns", turns}}), qPrintable(error));
        BackendWithModel stack;
        QVERIFY(stack.start(first.baseUrl()));

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("back-1")));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("slow reply please"), [&model] {
            return QTest::qWaitFor([&] { return LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text.size() > 40; }, 15000);
        }));
        first.kill();
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(sendUnanswered(model, QStringLiteral("are you there")));
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);

        ScriptedModelServer again;
        QVERIFY2(again.start(&error, {{"turns", turns}}), qPrintable(error));
        QVERIFY(LiveChat::postPreferences(stack.backend, externalModelAt(again.baseUrl())));
        QTRY_VERIFY_WITH_TIMEOUT(model.canRetryInterruptedReply(true), 10000);
        model.retryInterruptedReply();
        QTRY_COMPARE_WITH_TIMEOUT(again.userMessages(), QStringList{QStringLiteral("are you there")}, 15000);
        QVERIFY(LiveChat::waitTurnOver(model));
        QCOMPARE(LiveChat::lastAgent(model)->text, answer);

        const auto shownTexts = [&model] {
            QStringList texts;
            for (const ChatMessage& message : model.messages())
                texts << message.text.left(20);
            return texts;
        };
        const QStringList expected{QStringLiteral("slow reply please"), QStringLiteral("A slow sentence that"),
                                   QStringLiteral("are you there"), answer.left(20)};
        // Reloads the turn's end starts may still come: none of them may add the answer again.
        QVERIFY(!QTest::qWaitFor([&] { return shownTexts() != expected; }, 3000));
        QCOMPARE(shownTexts(), expected);
        model.disconnect();
    }

    void aStoredCutOffReplyOffersTheRetryWhenLoadedAgain()
    {
        const RefusingPort deadModel;
        BackendWithModel stack;
        QVERIFY(stack.start(deadModel.url(QStringLiteral("/v1"))));
        {
            ChatViewModel first;
            QVERIFY(LiveChat::attach(first, stack.endpoint, QStringLiteral("down-2")));
            QVERIFY(sendUnanswered(first, QStringLiteral("Still there?")));
            QTRY_COMPARE_WITH_TIMEOUT(first.sendButtonState(), QStringLiteral("send"), 10000);
            first.disconnect();
        }

        // A fresh model, as after a restart, loads the conversation from the backend: the
        // retry is offered again, unheard, as the cut was told when it happened.
        ChatViewModel model;
        ShownStrips shown(model, stack.endpoint);
        AccessibilityEar ear;
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("down-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 10000);
        QVERIFY(shown.strips.interruptedStrip()->isPresented());
        QCOMPARE(interruptedStripHeard(ear), 0);
        QCOMPARE(model.messages().size(), 1); // the empty cut-off reply shows no bubble
        QVERIFY(model.canRetryInterruptedReply(true));

        // Dismissed, it stays dismissed when the conversation is loaded again.
        model.dismissInterruptedReply();
        QVERIFY(!model.interruptedStripVisible());
        model.disconnect();
        QVERIFY(LiveChat::attach(model, stack.endpoint, QStringLiteral("down-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty(), 10000);
        QVERIFY(!model.interruptedStripVisible());
        model.disconnect();

        // And by a fresh model, as after the next start, once the backend has it.
        QTRY_VERIFY_WITH_TIMEOUT(!storesInterruptedReply(stack.endpoint, QStringLiteral("down-2")), 10000);
        ChatViewModel later;
        QVERIFY(LiveChat::attach(later, stack.endpoint, QStringLiteral("down-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!later.messages().isEmpty(), 10000);
        QVERIFY(!later.interruptedStripVisible());
        later.disconnect();
    }

    // A cut-off reply tried again in another pane is answered: the pane that offered the retry
    // drops its notice when it shows the conversation again, and a fresh start offers none.
    void aReplyRetriedInAnotherPaneLeavesNoNoticeBehind()
    {
        const RefusingPort deadModel;
        BackendWithModel stack;
        QVERIFY(stack.start(deadModel.url(QStringLiteral("/v1"))));
        const QString thread = QStringLiteral("elsewhere-1");

        ChatViewModel first;
        QVERIFY(LiveChat::attach(first, stack.endpoint, thread));
        QVERIFY(sendUnanswered(first, QStringLiteral("Where is the river delta?")));
        QTRY_VERIFY_WITH_TIMEOUT(first.interruptedStripVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(first.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(LiveChat::attach(first, stack.endpoint, QStringLiteral("elsewhere-2")));
        QTRY_VERIFY_WITH_TIMEOUT(!first.isTransitioning(), 10000);
        QVERIFY(!first.interruptedStripVisible());

        const QString answer = QStringLiteral("At the river's mouth.");
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{QJsonObject{{"match", ""}, {"reply", answer}}}}}), qPrintable(error));
        QVERIFY(LiveChat::postPreferences(stack.backend, externalModelAt(server.baseUrl())));
        ChatViewModel second;
        QVERIFY(LiveChat::attach(second, stack.endpoint, thread));
        QTRY_VERIFY_WITH_TIMEOUT(second.canRetryInterruptedReply(true), 10000);
        second.retryInterruptedReply();
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(second) && LiveChat::lastAgent(second)->text == answer, 15000);
        QVERIFY(LiveChat::waitTurnOver(second));
        QVERIFY(!second.interruptedStripVisible());
        second.disconnect();

        QVERIFY(LiveChat::attach(first, stack.endpoint, thread));
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(first) && LiveChat::lastAgent(first)->text == answer, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!first.isTransitioning(), 10000);
        QVERIFY(!first.interruptedStripVisible());
        QVERIFY(!first.history()->interruptedOffersByThread().contains(thread));
        first.disconnect();

        ChatViewModel later;
        QVERIFY(LiveChat::attach(later, stack.endpoint, thread));
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(later) && LiveChat::lastAgent(later)->text == answer, 10000);
        QVERIFY(!later.interruptedStripVisible());
        later.disconnect();
    }
};

KAVO_TEST(TestChatInterruptedReplies)
#include "TestChatInterruptedReplies.moc"
