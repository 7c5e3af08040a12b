#include "app/BurstThrottle.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

class TestChatViewModel : public QObject
{
    Q_OBJECT
private:
    static ChatMessage message(const QString& text, BubbleType type, bool isUser = false)
    {
        return ChatMessage(text, isUser, type);
    }
    static ChatMessage tool(const QString& callID, std::optional<bool> success, bool streaming)
    {
        ChatMessage bubble("", false, BubbleType::tool);
        bubble.toolCallID = callID;
        bubble.toolSuccess = success;
        bubble.isStreaming = streaming;
        return bubble;
    }

private slots:
    void startsIdle()
    {
        ChatViewModel model;
        QVERIFY(model.messages().isEmpty());
        QCOMPARE(model.isThinking(), false);
        QCOMPARE(model.sendButtonState(), QString("send"));
        QCOMPARE(model.spinnerText(), QString());
        QCOMPARE(model.spinnerVisible(), false);
        QVERIFY(!model.spinnerStartedAt());
        QCOMPARE(model.conversationsChanged(), false);
        QVERIFY(!model.sendError());
        QCOMPARE(model.sendErrorRevision(), 0u);
        QVERIFY(model.connectionState() == ConnectionState::connected());
        QVERIFY(!model.requests()->contextUsage());
        QCOMPARE(model.duplexPartialTranscript(), QString());
        QCOMPARE(model.duplexState(), QString("idle"));
        QCOMPARE(model.scrollToEndWhenReady(), 0u);
        QCOMPARE(model.isEditing(), false);
        QCOMPARE(model.isTransitioning(), false);
        QCOMPARE(model.suppressMessageListAnimation(), false);
        QVERIFY(model.materializedBubbleIDs().isEmpty());
        QCOMPARE(model.pendingDraftTick(), 0u);
        QCOMPARE(model.pendingDraftText(), QString());
        QCOMPARE(model.editComposerReplaceTick(), 0u);
        QCOMPARE(model.editComposerText(), QString());
        QCOMPARE(model.composerClearTick(), 0u);
        QCOMPARE(model.awaitingComposerClearAfterSend(), false);
        QVERIFY(!model.send()->composerClearExpectedUserMessageCount());
        QCOMPARE(model.send()->pendingEditSendAck(), false);
        QVERIFY(!model.eventStream()->isStreamRunning());
        QVERIFY(!model.isConnecting());
        QVERIFY(!model.backend());
        QCOMPARE(model.currentThreadID(), QString());
        QCOMPARE(model.turn()->ignoreChunksUntilNextMessage(), false);
        QCOMPARE(model.turn()->chunkBuffer(), QString());
        QCOMPARE(model.history()->historyLoadGeneration(), 0u);
        QCOMPARE(model.threadActivity()->coordinatorMode(), false);
        QCOMPARE(model.threadActivity()->coordinatorOpenTasks(), 0);
        QCOMPARE(model.threadActivity()->coordinatorBatchID(), QString());
        QCOMPARE(model.threadActivity()->councilActive(), false);
        QCOMPARE(model.threadActivity()->councilAwaitingSynthesis(), false);
        QCOMPARE(model.threadActivity()->councilFailed(), false);
        for (const QString& text : {model.threadActivity()->councilFailureSummary(), model.threadActivity()->councilFailureBatchID(), model.threadActivity()->councilBatchID(),
                                    model.threadActivity()->councilSeatInProgress(), model.threadActivity()->councilPendingOfferID(),
                                    model.threadActivity()->councilPendingOfferRationale()})
            QCOMPARE(text, QString());
        QCOMPARE(model.threadActivity()->coordinatorBlockedTasks(), 0);
        QVERIFY(model.threadActivity()->backgroundWork().isEmpty());
        QCOMPARE(model.turn()->kanbanEventThrottle().window(), std::chrono::milliseconds(50));
        QCOMPARE(model.turn()->kanbanEventThrottle().maxPerWindow(), 256);
        QCOMPARE(model.turn()->kanbanEventThrottle().policy(), BurstOverflowPolicy::flushOnFull);
        QVERIFY(model.turn()->hasKanbanEventBatchSubscription());
        QCOMPARE(model.showToolBubblesInChat(), true);
        QVERIFY(!model.knowledgeNudge()->attachmentKbIngestNudge());
        QCOMPARE(model.interruptedStripVisible(), false);
        QVERIFY(model.history()->interruptedOffersByThread().isEmpty());
        QVERIFY(model.history()->preserveInterruptedTailByThread().isEmpty());
        QVERIFY(model.history()->interruptedTailByThread().isEmpty());
        QVERIFY(!model.onDisplayWindowRequest && !model.onResultsProjectRenamed && !model.onMeshFileTransferRequest
                && !model.onDuplexAgentStreamEvent);
        QCOMPARE(model.isDisconnected(), false);
        QCOMPARE(model.knowledgeNudge()->pendingAttachmentKbNudgeEvaluation(), false);
        QVERIFY(!model.welcome()->deferredWelcomeThreadID());
        QCOMPARE(model.welcome()->allowProactiveWelcome(), false);
        QCOMPARE(QString(ChatViewModel::logger().categoryName()), QString("com.kavo.app.ChatViewModel"));
    }

    void settersAnnounceOnlyChanges()
    {
        ChatViewModel model;
        QSignalSpy state(&model, &ChatViewModel::sendButtonStateChanged);
        QSignalSpy connection(&model, &ChatViewModel::connectionStateChanged);
        QSignalSpy usage(&model, &ChatViewModel::contextUsageChanged);
        model.setSendButtonState("send");
        model.setSendButtonState("stop");
        model.setSendButtonState("stop");
        model.setConnectionState(ConnectionState::reconnecting(1));
        model.setConnectionState(ConnectionState::reconnecting(1));
        model.setConnectionState(ConnectionState::reconnecting(2));
        model.requests()->setContextUsage(ContextUsage{1, 2, 3, 4});
        model.requests()->setContextUsage(ContextUsage{1, 2, 3, 4});
        QCOMPARE(state.count(), 1);
        QCOMPARE(connection.count(), 2);
        QCOMPARE(usage.count(), 1);
        QCOMPARE(model.property("sendButtonState").toString(), QString("stop"));
    }

    void kanbanEventsBeforeBindingAreHarmless()
    {
        ChatViewModel model;
        model.turn()->kanbanEventThrottle().submit({{"origin_thread_id", "t-1"}, {"task_id", "k1"}, {"kanban_event", "progress"}});
        QTest::qWait(120);
        QVERIFY(model.threadActivity()->backgroundWork().isEmpty());
    }

    void toolMessageLookup()
    {
        ChatViewModel model;
        model.setMessages({tool("a", std::nullopt, true), tool("b", true, false), tool("c", false, false),
                           message("reply", BubbleType::agent)});
        QCOMPARE(model.turn()->indexOfToolMessage("b"), std::optional<qsizetype>(1));
        QCOMPARE(model.turn()->indexOfToolMessage(""), std::optional<qsizetype>(0)); // newer closed tools passed over
        QVERIFY(!model.turn()->indexOfToolMessage("zzz"));                             // no fall-back to open tools
    }

    void composerTextForEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text trimmed") << "  fix it \n" << QStringList{"a.txt"} << 1 << "fix it";
        QTest::newRow("one file") << "   " << QStringList{"a.txt"} << 0 << "a.txt";
        QTest::newRow("image only") << "" << QStringList() << 2 << "[Image]";
        QTest::newRow("two files and images") << "\n" << QStringList{"a.txt", "b.txt"} << 2 << "a.txt + 2 more";
        QTest::newRow("nothing") << "" << QStringList() << 0 << "";
    }
    void composerTextForEdit()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        QFETCH(int, images);
        QFETCH(QString, expected);
        ChatMessage user(text, true, BubbleType::user);
        for (const QString& name : files)
            user.fileAttachments.append({name, QUrl("file:///tmp/" + name)});
        for (int i = 0; i < images; ++i)
            user.imageURLs.append(QUrl(QString("data:image/png;base64,A%1").arg(i)));
        QCOMPARE(ChatSend::composerTextForEdit(user), expected);
    }

    void lastUserAndAgentQueries()
    {
        ChatViewModel model;
        QCOMPARE(model.lastUserMessageComposerText(), QString());
        QVERIFY(!model.lastUserMessageHasAttachments());
        QVERIFY(!model.lastAgentReplyText());
        QVERIFY(!model.lastAgentReplyMessageIndex());

        ChatMessage withFile("  ", true, BubbleType::user);
        withFile.fileAttachments.append({"plan.md", QUrl("file:///tmp/plan.md")});
        model.setMessages({message("first", BubbleType::user, true), message(" answer ", BubbleType::agent), withFile,
                           message("oops", BubbleType::error)});
        QCOMPARE(model.lastUserMessageComposerText(), QString("plan.md"));
        QVERIFY(model.lastUserMessageHasAttachments());
        QCOMPARE(model.lastAgentReplyText(), std::optional<QString>(" answer "));
    }

    void lastAgentReplyMessageIndexCountsLikeTheBackend()
    {
        ChatViewModel model;
        model.setMessages({message("init", BubbleType::user, true), message("hello", BubbleType::agent),
                           message("question", BubbleType::user, true), message("  ", BubbleType::agent),
                           tool("t", true, false), message("answer", BubbleType::agent)});
        QCOMPARE(model.lastAgentReplyMessageIndex(), std::optional<int>(2));

        ChatMessage imageInit("INIT", true, BubbleType::user);
        imageInit.imageURLs.append(QUrl("data:image/png;base64,AA=="));
        model.setMessages({imageInit, message("seen", BubbleType::agent)});
        QCOMPARE(model.lastAgentReplyMessageIndex(), std::optional<int>(1));
    }

    void modifyMessagesAnnouncesOnce()
    {
        ChatViewModel model;
        QSignalSpy spy(&model, &ChatViewModel::messagesChanged);
        model.modifyMessages([](QList<ChatMessage>& messages) {
            messages.append(ChatMessage("a", false, BubbleType::agent));
            messages.append(ChatMessage("b", false, BubbleType::agent));
        });
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.messages().size(), 2);
    }
};

KAVO_TEST(TestChatViewModel)
#include "TestChatViewModel.moc"
