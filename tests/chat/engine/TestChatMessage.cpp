#include "chat/engine/BubbleType.h"
#include "chat/engine/ChatFileAttachment.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ConnectionState.h"
#include "chat/engine/ContextUsage.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

class TestChatMessage : public QObject
{
    Q_OBJECT
private slots:
    void bubbleTypeParsing_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::newRow("user") << "user" << int(BubbleType::user);
        QTest::newRow("agent") << "agent" << int(BubbleType::agent);
        QTest::newRow("tool") << "tool" << int(BubbleType::tool);
        QTest::newRow("error") << "error" << int(BubbleType::error);
        QTest::newRow("thinking") << "thinking" << int(BubbleType::thinking);
        QTest::newRow("system") << "system" << int(BubbleType::system);
        QTest::newRow("btw_echo") << "btw_echo" << int(BubbleType::btwEcho);
        QTest::newRow("btw_pending") << "btw_pending" << int(BubbleType::btwPending);
        QTest::newRow("btw_result") << "btw_result" << int(BubbleType::btwResult);
        QTest::newRow("capitalised") << "Agent" << -1;
        QTest::newRow("upper side question") << "BTW_PENDING" << -1;
        QTest::newRow("shortened side question") << "btw" << -1;
        QTest::newRow("camel case") << "btwPending" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("status") << "status" << -1;
    }
    void bubbleTypeParsing()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const auto parsed = bubbleTypeFromRawValue(raw);
        if (expected < 0) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(int(*parsed), expected);
            QCOMPARE(rawValue(*parsed), raw);
        }
    }

    void connectionStateEquality()
    {
        QVERIFY(ConnectionState::reconnecting(2) == ConnectionState::reconnecting(2));
        QVERIFY(ConnectionState::reconnecting(2) != ConnectionState::reconnecting(3));
        QVERIFY(ConnectionState::connected() != ConnectionState::disconnected());
        QVERIFY(ConnectionState::connected() == ConnectionState::connected());
        QVERIFY(ConnectionState::reconnecting(0) != ConnectionState::connected());
        QCOMPARE(ConnectionState::reconnecting(4).attempt(), 4);
    }

    void attachmentEquality()
    {
        const ChatFileAttachment a{"notes.txt", QUrl("http://127.0.0.1:8765/files/1")};
        const ChatFileAttachment b{"notes.txt", QUrl("http://127.0.0.1:8765/files/2")};
        QVERIFY(a == a);
        QVERIFY(!(a == b));
        QVERIFY(!(a == ChatFileAttachment{"Notes.txt", a.url}));
    }

    void contextUsageReadsIntegersOnly()
    {
        const auto object = QJsonDocument::fromJson("{\"estimated_tokens\": 1200, \"context_limit\": \"8192\", \"messages_count\": 3.5, \"summarization_trigger_tokens\": 6000}").object();
        const ContextUsage usage = ContextUsage::fromJson(object);
        QCOMPARE(usage, (ContextUsage{1200, 0, 0, 6000}));
        QVERIFY(!(usage == ContextUsage{1200, 8192, 0, 6000}));
    }

    void newMessagesHaveFreshIdentity()
    {
        const ChatMessage first("hello", true, BubbleType::user, "9:41 AM");
        const ChatMessage second("hello", true, BubbleType::user, "9:41 AM");
        QVERIFY(first.id() != second.id());
        QVERIFY(!first.id().isNull());
        QVERIFY(first.isUser());
        QVERIFY(!first.isStreaming);
        QVERIFY(!first.messageIndex);
        QVERIFY(!first.isBtw);
    }

    void adoptingIDKeepsEveryOtherField()
    {
        ChatMessage shown("old", false, BubbleType::agent);
        ChatMessage fresh("new text", false, BubbleType::tool, "10:02 PM");
        fresh.isStreaming = true;
        fresh.renderedContent = QTextDocumentFragment::fromPlainText("new text");
        fresh.messageIndex = 4;
        fresh.toolCallID = "call-1";
        fresh.toolProgressPct = 40.0;
        fresh.kind = "idle_skip";
        fresh.vaultInjectedNotes = {{"n1", "p1", "Plan"}};

        const ChatMessage adopted = fresh.adoptingID(shown);
        QCOMPARE(adopted.id(), shown.id());
        QCOMPARE(adopted.text, QString("new text"));
        QCOMPARE(adopted.bubbleType, BubbleType::tool);
        QCOMPARE(adopted.timestamp, QString("10:02 PM"));
        QVERIFY(adopted.isStreaming);
        QVERIFY(adopted.renderedContent);
        QCOMPARE(adopted.renderedContent->toPlainText(), QString("new text"));
        QCOMPARE(adopted.messageIndex, std::optional<int>(4));
        QCOMPARE(adopted.toolCallID, std::optional<QString>("call-1"));
        QCOMPARE(adopted.toolProgressPct, std::optional<double>(40.0));
        QCOMPARE(adopted.kind, std::optional<QString>("idle_skip"));
        QCOMPARE(adopted.vaultInjectedNotes.size(), 1);
        QCOMPARE(fresh.id() == shown.id(), false);
    }
};

KAVO_TEST(TestChatMessage)
#include "TestChatMessage.moc"
