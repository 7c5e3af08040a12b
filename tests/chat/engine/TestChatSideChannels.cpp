#include "app/BurstThrottle.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

class SideModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;

    void send(const QJsonObject& event) { handleStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact))); }
};

ChatMessage bubble(const QString& text, BubbleType type)
{
    return ChatMessage(text, type == BubbleType::user, type);
}

} // namespace

class TestChatSideChannels : public QObject
{
    Q_OBJECT
private slots:
    void contextUsage()
    {
        SideModel model;
        model.setCurrentThreadID("t1");
        model.send({{"type", "context_usage"}, {"estimated_tokens", "12"}, {"context_limit", 8192}, {"messages_count", 4}});
        QVERIFY(model.requests()->contextUsage());
        QCOMPARE(model.requests()->contextUsage()->estimatedTokens, 0);
        QCOMPARE(model.requests()->contextUsage()->contextLimit, 8192);
        QCOMPARE(model.requests()->contextUsage()->messagesCount, 4);
        QCOMPARE(model.requests()->contextUsage()->summarizationTriggerTokens, 0);
    }

    void turnSummaries()
    {
        SideModel model;
        model.setCurrentThreadID("t1");
        QStringList seen;
        model.onMemoryTurnSummary = [&](const QJsonObject& e, const QString& id) { seen << "memory:" + id + ":" + e.value("x").toString(); };
        model.onVaultTurnSummary = [&](const QJsonObject&, const QString& id) { seen << "vault:" + id; };
        model.onKnowledgeTurnSummary = [&](const QJsonObject&, const QString& id) { seen << "knowledge:" + id; };
        model.send({{"type", "memory_turn_summary"}, {"x", "undecodable"}});
        model.send({{"type", "vault_turn_summary"}, {"thread_id", "t2"}});
        model.send({{"type", "knowledge_turn_summary"}, {"thread_id", 5}});
        QCOMPARE(seen, (QStringList{"memory:t1:undecodable", "vault:t2", "knowledge:t1"}));
    }

    void imagesFollowTheAllowList()
    {
        SideModel model;
        model.setCurrentThreadID("t1");
        model.setMessages({bubble("a", BubbleType::agent), bubble("q", BubbleType::user)});
        model.send({{"type", "image_add"},
                    {"image_urls", QJsonArray{"file:///etc/passwd", "data:image/png;base64,AA==", 7, "http://evil.example/x.png",
                                              "http://127.0.0.1:9/i.png"}}});
        QCOMPARE(model.messages()[0].imageURLs,
                 (QList<QUrl>{QUrl("data:image/png;base64,AA=="), QUrl("http://127.0.0.1:9/i.png")}));

        SideModel userOnly;
        userOnly.setCurrentThreadID("t1");
        userOnly.setMessages({bubble("q", BubbleType::user)});
        userOnly.send({{"type", "image_add"}, {"image_urls", QJsonArray{"data:image/png;base64,AA=="}}});
        QVERIFY(userOnly.messages()[0].imageURLs.isEmpty());

        // Without an agent bubble the last message takes them when it is not the user's.
        SideModel system;
        system.setCurrentThreadID("t1");
        system.setMessages({bubble("q", BubbleType::user), bubble("[x] y", BubbleType::system)});
        system.send({{"type", "image_add"}, {"image_urls", QJsonArray{"data:image/png;base64,AA=="}}});
        QCOMPARE(system.messages()[1].imageURLs.size(), 1);
    }

    void projectRename_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected"); // null: ignored
        const QString uuid = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
        QTest::newRow("plain") << uuid << " Q3 report " << "Q3 report";
        QTest::newRow("not a uuid") << "project-1" << "Title" << QString();
        QTest::newRow("blank title") << uuid << " \n " << QString();
        QTest::newRow("two lines") << uuid << "First\nSecond" << "First Second";
        QTest::newRow("long") << uuid << QString(200, u'x') << QString(120, u'x');
    }
    void projectRename()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        SideModel model;
        model.setCurrentThreadID("t1");
        QString got;
        QString updated;
        model.onResultsProjectRenamed = [&](const QString&, const QString& t, const QString& u) {
            got = t;
            updated = u;
        };
        model.send({{"type", "results_project_renamed"},
                    {"results_project_id", id},
                    {"results_project_title", title},
                    {"results_project_updated_at", "2026-01-01"}});
        QCOMPARE(got, expected);
        if (!expected.isNull())
            QCOMPARE(updated, QStringLiteral("2026-01-01"));
    }

    void systemEvents_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("text"); // null: nothing added
        QTest::newRow("control only") << QJsonObject{{"text", "\x01\x02\x7f"}} << QString();
        QTest::newRow("non-ascii only") << QJsonObject{{"text", QString::fromUtf8("\u00e9\u00e8\u4e2d")}} << QString();
        QTest::newRow("accents removed") << QJsonObject{{"text", QString::fromUtf8("caf\u00e9 open")}, {"source", "cron"}}
                                         << "[cron] caf open";
        QTest::newRow("default source") << QJsonObject{{"text", "disk low"}} << "[system] disk low";
        QTest::newRow("long source") << QJsonObject{{"text", "t"}, {"source", QString(60, u's')}} << "[" + QString(50, u's') + "] t";
        QTest::newRow("long text") << QJsonObject{{"text", QString(600, u'a')}} << "[system] " + QString(500, u'a');
    }
    void systemEvents()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, text);
        SideModel model;
        model.setCurrentThreadID("t1");
        event["type"] = "system_event";
        event["timestamp"] = "9:00 AM";
        const quint64 scroll = model.scrollToEndWhenReady();
        QSignalSpy arrived(&model, &ChatViewState::systemEventArrived);
        model.send(event);
        QCOMPARE(model.messages().size(), text.isNull() ? 0 : 1);
        // Told as it comes, in the words it is shown with, for a screen reader to hear.
        QCOMPARE(arrived.size(), text.isNull() ? 0 : 1);
        if (text.isNull())
            return;
        QCOMPARE(arrived.first().first().toString(), text);
        const ChatMessage& m = model.messages().first();
        QCOMPARE(m.text, text);
        QCOMPARE(m.bubbleType, BubbleType::system);
        QVERIFY(!m.isUser());
        QCOMPARE(m.timestamp, QStringLiteral("9:00 AM"));
        QVERIFY(!m.messageIndex);
        QCOMPARE(model.scrollToEndWhenReady(), scroll);
    }

    void handsFreeVoice()
    {
        SideModel model;
        model.setCurrentThreadID("t1");
        int stops = 0;
        model.onStopSpeaking = [&] { ++stops; };
        model.send({{"type", "duplex_user_partial"}, {"text", "hel"}});
        QCOMPARE(model.duplexPartialTranscript(), QStringLiteral("hel"));
        QCOMPARE(model.duplexState(), QStringLiteral("listening"));
        model.send({{"type", "duplex_user_final"}});
        QVERIFY(model.duplexPartialTranscript().isEmpty());
        model.send({{"type", "duplex_agent_state"}, {"state", "Speaking"}});
        QCOMPARE(model.duplexState(), QStringLiteral("speaking"));
        model.send({{"type", "duplex_agent_state"}});
        QCOMPARE(model.duplexState(), QStringLiteral("idle"));
        model.send({{"type", "duplex_interrupted"}});
        QCOMPARE(model.duplexState(), QStringLiteral("interrupted"));
        QCOMPARE(stops, 0); // later, outside the dispatcher
        QTRY_COMPARE(stops, 1);
    }

    void displayWindowAndMesh()
    {
        SideModel model;
        model.setCurrentThreadID(" t1 ");
        int mesh = 0;
        model.onMeshFileTransferRequest = [&] { ++mesh; };
        model.send({{"type", "ui_open_mesh_send"}});
        QCOMPARE(mesh, 1);

        QStringList threads;
        model.onDisplayWindowRequest = [&](const DisplayWindowItem& item, const QString& id, const ResultsDeliverableContext&) {
            threads << id + ":" + item.title;
        };
        ChatViewModel::setDisplayWindowItemBuilder([](const QJsonObject& event, const QString&) {
            DisplayWindowItem item;
            item.title = event.value("title").toString();
            return std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>(std::pair{item, ResultsDeliverableContext{}});
        });
        model.send({{"type", "display_window"}, {"title", "A"}, {"thread_id", "  "}});
        model.send({{"type", "display_window"}, {"title", "B"}, {"thread_id", "a/b"}});
        model.send({{"type", "display_window"}, {"title", "C"}, {"thread_id", "t9"}});
        ChatViewModel::setDisplayWindowItemBuilder({});
        QCOMPARE(threads, (QStringList{"t1:A", "t9:C"}));
    }

    void reloadRequests()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "[{\"role\":\"user\",\"content\":\"stored\"}]");
            return ScriptedHttpServer::json(200, "{\"coordinator_mode\":true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        SideModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.send({{"type", "thread_state_reload"}});
        QTRY_VERIFY(model.threadActivity()->coordinatorMode());
        QCOMPARE(server.requestCount("chat/thread_state?thread_id=t1"), 1);

        model.threadActivity()->setCoordinatorMode(false);
        model.send({{"type", "messages_reload"}});
        // The history first, then the thread state.
        QTRY_VERIFY(model.threadActivity()->coordinatorMode());
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.messages()[0].text, QStringLiteral("stored"));
        QVERIFY(server.requestCount("chat/messages?thread_id=t1") == 1);
        QCOMPARE(server.requestCount("chat/thread_state"), 2);
    }

    void kanbanEventsAreBatched()
    {
        SideModel model;
        model.setCurrentThreadID("t1");
        QList<QVariantMap> delivered;
        QObject context;
        model.turn()->kanbanEventThrottle().subscribe(&context, [&](const QList<QVariantMap>& batch) { delivered += batch; });
        model.send({{"type", "kanban_event"}, {"event", "progress"}, {"task_id", "k1"}});
        model.send({{"type", "kanban_event"}, {"event", "complete"}, {"task_id", "k1"}});
        QCOMPARE(delivered.size(), 0);
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered[0].value("event").toString(), QStringLiteral("progress"));
        QCOMPARE(delivered[1].value("type").toString(), QStringLiteral("kanban_event"));
    }
};

KAVO_TEST(TestChatSideChannels)
#include "TestChatSideChannels.moc"
