#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatTranscriptItem.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"
#include "text/TranscriptText.h"

#include <QTest>

namespace {
// Stands in for the offer parsers: a bubble whose text says OFFER carries one.
bool offerMarked(const ChatMessage& message)
{
    return message.text == QLatin1String("OFFER");
}

QString upper(const ChatMessage& message)
{
    return message.id().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

class TestChatTranscriptItem : public QObject
{
    Q_OBJECT
private:
    static ChatMessage tool(const QString& name, const QString& text = QString(), const QString& callID = QString())
    {
        ChatMessage bubble(text, false, BubbleType::tool);
        bubble.toolName = name;
        if (!callID.isNull())
            bubble.toolCallID = callID;
        return bubble;
    }

private slots:
    void toolRunsFoldIntoPanels()
    {
        const ChatMessage t1 = tool("read_file"), t2 = tool("list_dir"), reply = agentMessage("done");
        const auto items = buildTranscriptItems({t1, t2, reply}, offerMarked);
        QCOMPARE(items.size(), 2);
        QVERIFY(items.at(0).isWorkPanel());
        QCOMPARE(items.at(0).workPanelValue()->size(), 2);
        QCOMPARE(items.at(0).id(), "panel-" + upper(t1));
        QVERIFY(items.at(1).isMessage());
        QCOMPARE(items.at(1).id(), "msg-" + upper(reply));
    }

    void offerBubblesStandAlone()
    {
        const ChatMessage t1 = tool("a"), t2 = tool("read_webpage", "OFFER"), t3 = tool("c");
        const auto items = buildTranscriptItems({t1, t2, t3}, offerMarked);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).id(), "panel-" + upper(t1));
        QCOMPARE(items.at(1).id(), "msg-" + upper(t2));
        QCOMPARE(items.at(2).id(), "panel-" + upper(t3));
    }

    void singleToolIsAPanelAndEmptyListNothing()
    {
        const ChatMessage user("hi", true, BubbleType::user);
        const auto items = buildTranscriptItems({user, tool("x")}, offerMarked);
        QCOMPARE(items.size(), 2);
        QVERIFY(items.at(1).isWorkPanel());
        QVERIFY(buildTranscriptItems({}, offerMarked).isEmpty());
        QCOMPARE(ChatTranscriptItem::workPanel({}).id(), QString("panel-empty"));
    }

    void panelIdStaysWhileItGrows()
    {
        const ChatMessage t1 = tool("a");
        const QString before = buildTranscriptItems({t1}, offerMarked).first().id();
        QCOMPARE(buildTranscriptItems({t1, tool("b"), tool("c")}, offerMarked).first().id(), before);
    }

    void hiddenMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hidden");
        const int user = int(BubbleType::user), agentType = int(BubbleType::agent), system = int(BubbleType::system);
        QTest::newRow("idle kind") << "hello" << false << agentType << " Idle_Skip\n" << true;
        QTest::newRow("continuity kind") << "hello" << true << user << "idle_continuity" << true;
        QTest::newRow("other kind") << "hello" << false << agentType << "capability" << false;
        QTest::newRow("not authoritative") << "Seat A: Recorded, NOT authoritative" << true << user << "" << true;
        QTest::newRow("council failure note") << "Council could not complete. recorded, not authoritative" << true << user << "" << false;
        QTest::newRow("council not convened") << "council could not be convened. recorded, not authoritative" << true << user << "" << false;
        QTest::newRow("user phrase in error bubble") << "recorded, not authoritative" << true << int(BubbleType::error) << "" << false;
        QTest::newRow("idle skip lines") << "\n  idle_skip \r\nIDLE_SKIP\n\n" << false << system << "" << true;
        QTest::newRow("idle skip with more") << "IDLE_SKIP now" << false << system << "" << false;
        QTest::newRow("empty agent") << "" << false << agentType << "" << false;
        QTest::newRow("idle skip from tool") << "IDLE_SKIP" << false << int(BubbleType::tool) << "" << false;
    }
    void hiddenMessages()
    {
        QFETCH(QString, text);
        QFETCH(bool, isUser);
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(bool, hidden);
        ChatMessage message(text, isUser, BubbleType(type));
        if (!kind.isEmpty())
            message.kind = kind;
        QCOMPARE(message.isHiddenFromTranscript(), hidden);
    }

    void noiseFiltering_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second line noise") << "Council could not complete.\n(recorded, not authoritative)\n" << "Council could not complete.";
        QTest::newRow("crlf kept as one break") << "a\r\nRECORDED, not authoritative\r\nb" << "a\nb";
        QTest::newRow("inner lines untrimmed") << "  one\n  two  " << "one\n  two";
        QTest::newRow("only noise") << "recorded, not authoritative" << "";
    }
    void noiseFiltering()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ChatMessage::displayTextFilteringNoise(text), expected);
    }

    void idleSkipOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \n\t" << false;
        QTest::newRow("one") << "IDLE_SKIP" << true;
        QTest::newRow("paragraph separator") << QString("idle_skip\u2029Idle_Skip") << true;
        QTest::newRow("mixed") << "IDLE_SKIP\nok" << false;
        QTest::newRow("padded lines") << " IDLE_SKIP \r\n\r\n\tidle_skip\t\n" << true;
        QTest::newRow("more on the line") << "IDLE_SKIP now" << false;
        QTest::newRow("longer word") << "IDLE_SKIPPED" << false;
        QTest::newRow("shorter word") << "IDLE" << false;
        QTest::newRow("long reply") << QString(1'000'000, u'w') << false;
    }
    void idleSkipOnly()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isIdleSkipOnlyText(text), expected);
    }

    void plainASCII()
    {
        QCOMPARE(sanitizedEventText(QString::fromUtf8("Caf\u00e9 \U0001F600 ok!\r\n\tx\x01\x7f~")), QString("Caf  ok!\r\n\tx~"));
    }

    void messageListQueries()
    {
        ChatViewModel model;
        ChatMessage page = tool("read_webpage", "", "w1");
        page.isStreaming = true;
        ChatMessage finishedPage = tool("read_webpage", "", "w2");
        model.setMessages({ChatMessage("", false, BubbleType::thinking), agentMessage("a"), page, tool("x", "", "c1"),
                           finishedPage, ChatMessage("q", true, BubbleType::user), ChatMessage("", false, BubbleType::thinking)});
        QCOMPARE(model.turn()->lastToolBubbleIndex("c1"), std::optional<qsizetype>(3));
        QVERIFY(!model.turn()->lastToolBubbleIndex("nope"));
        QCOMPARE(model.turn()->lastAgentBubbleIndex(), std::optional<qsizetype>(1));
        QCOMPARE(model.turn()->lastStreamingWebpageBubbleIndex(), std::optional<qsizetype>(2));
        model.turn()->removeThinkingBubbles();
        QCOMPARE(model.messages().size(), 5);
        QCOMPARE(model.messages().first().text, QString("a"));
        QCOMPARE(model.turn()->lastAgentBubbleIndex(), std::optional<qsizetype>(0));
    }

    void bubbleIdentityAcrossReloads()
    {
        const QList<ChatMessage> previous{ChatMessage("q", true, BubbleType::user), tool("t", "", "call-1"), tool("t", "", ""),
                                          agentMessage("a")};
        const ChatMessage sameUser("q edited", true, BubbleType::user);
        QCOMPARE(ChatHistory::keepingBubbleIdentity(0, sameUser, previous).id(), previous.at(0).id());
        QCOMPARE(ChatHistory::keepingBubbleIdentity(0, sameUser, previous).text, QString("q edited"));

        const ChatMessage sameCall = tool("t", "result", "call-1");
        QCOMPARE(ChatHistory::keepingBubbleIdentity(1, sameCall, previous).id(), previous.at(1).id());
        const ChatMessage otherCall = tool("t", "", "call-2");
        QCOMPARE(ChatHistory::keepingBubbleIdentity(1, otherCall, previous).id(), otherCall.id());
        const ChatMessage noCall = tool("t", "", "");
        QCOMPARE(ChatHistory::keepingBubbleIdentity(2, noCall, previous).id(), noCall.id());

        const ChatMessage otherType("a", false, BubbleType::error);
        QCOMPARE(ChatHistory::keepingBubbleIdentity(3, otherType, previous).id(), otherType.id());
        const ChatMessage beyond = agentMessage("later");
        QCOMPARE(ChatHistory::keepingBubbleIdentity(4, beyond, previous).id(), beyond.id());
    }

    void reloadMarksEveryBubbleShown()
    {
        ChatViewModel model;
        model.markBubbleMaterialized(QUuid::createUuid());
        model.setMessages({agentMessage("a"), agentMessage("b")});
        model.refreshMaterializedBubbleIDs();
        QCOMPARE(model.materializedBubbleIDs(), (QSet<QUuid>{model.messages().at(0).id(), model.messages().at(1).id()}));
    }
};

KAVO_TEST(TestChatTranscriptItem)
#include "TestChatTranscriptItem.moc"
