#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

class HistoryModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

QJsonObject row(const QString& role, const QString& content)
{
    return QJsonObject{{"role", role}, {"content", content}, {"timestamp", "10:00 AM"}};
}

QString toolContent(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList texts(const QList<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.text;
    return out;
}

QByteArray rowsBody(const QJsonArray& rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

bool reload(HistoryModel& model, const QString& threadID, bool welcome = false, bool keepStreaming = false)
{
    const std::optional<bool> done = awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
        QCoro::Task<> load = model.reloadHistory(token, threadID, welcome, keepStreaming);
        co_await token.task(std::move(load));
        co_return true;
    });
    return done.value_or(false);
}

} // namespace

class TestChatHistory : public QObject
{
    Q_OBJECT
private:
    static ChatMessage message(const QString& text, BubbleType type, bool streaming = false)
    {
        ChatMessage m(text, type == BubbleType::user, type);
        m.isStreaming = streaming;
        return m;
    }
    static ChatMessage tool(const QString& callID, const QString& text, std::optional<bool> success = std::nullopt)
    {
        ChatMessage m(text, false, BubbleType::tool);
        if (!callID.isEmpty())
            m.toolCallID = callID;
        m.toolName = QStringLiteral("read_file");
        m.toolSuccess = success;
        return m;
    }

private slots:
    void rowConversion_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verb");    // tool rows only
        QTest::addColumn<int>("success");     // tool rows: 0 or 1

        QJsonObject withFile = row("user", "");
        withFile["file_attachments"] = QJsonArray{QJsonObject{{"filename", "a.pdf"}, {"url", "http://127.0.0.1:9/chat/uploads/a.pdf"}}};
        QJsonObject withLocalPath = row("user", "");
        withLocalPath["file_attachments"] = QJsonArray{QJsonObject{{"filename", "run.sh"}, {"url", "file:///tmp/run.sh"}}};

        QTest::newRow("system role") << row("system", "x") << false << "" << "" << "" << 0;
        QTest::newRow("no role") << QJsonObject{{"content", "x"}} << false << "" << "" << "" << 0;
        QTest::newRow("empty agent") << row("assistant", " \n") << false << "" << "" << "" << 0;
        QTest::newRow("init") << row("user", " init ") << false << "" << "" << "" << 0;
        QTest::newRow("user with file") << withFile << true << "user" << "" << "" << 0;
        QTest::newRow("user with refused attachment link") << withLocalPath << false << "" << "" << "" << 0;
        QTest::newRow("agent keeps untrimmed text") << row("assistant", " hi \n") << true << "agent" << " hi \n" << "" << 0;
        QTest::newRow("tool not json") << row("tool", "plain failure") << true << "tool" << "plain failure" << "" << 0;
        QTest::newRow("tool blank") << row("tool", "  \n ") << false << "" << "" << "" << 0;
        QTest::newRow("tool derived verb") << row("tool", toolContent({{"tool_name", "search_web"}, {"result_preview", "3 hits"}}))
                                           << true << "tool" << "3 hits" << QString::fromUtf8("Search web\u2026") << 1;
        QTest::newRow("tool empty name") << row("tool", toolContent({{"tool_name", ""}})) << true << "tool" << ""
                                         << QString::fromUtf8("Working\u2026") << 1;
        QTest::newRow("tool given verb") << row("tool", toolContent({{"tool_name", "x"}, {"display_verb", " Reading "}}))
                                         << true << "tool" << "" << "Reading" << 1;
        QTest::newRow("tool failed") << row("tool", toolContent({{"tool_name", "x"}, {"success", false}})) << true << "tool"
                                     << "" << QString::fromUtf8("X\u2026") << 0;
        QTest::newRow("tool success word") << row("tool", toolContent({{"tool_name", "x"}, {"success", "no"}})) << true
                                           << "tool" << "" << QString::fromUtf8("X\u2026") << 0;
    }
    // A call the user refused when asked loads as declined, not failed; a flag on a successful
    // row or a word for it is no refusal.
    void aDeclinedToolRowLoadsDeclined_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("declined");
        QTest::newRow("declined") << row("tool", toolContent({{"tool_name", "shell"}, {"success", false}, {"declined", true}})) << true;
        QTest::newRow("failed") << row("tool", toolContent({{"tool_name", "shell"}, {"success", false}})) << false;
        QTest::newRow("successful") << row("tool", toolContent({{"tool_name", "shell"}, {"declined", true}})) << false;
        QTest::newRow("a word") << row("tool", toolContent({{"tool_name", "shell"}, {"success", false}, {"declined", "yes"}})) << false;
    }
    void aDeclinedToolRowLoadsDeclined()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, declined);
        int counter = 0;
        const std::optional<ChatMessage> m = ChatHistory::loadHistory(row, counter);
        QVERIFY(m);
        QCOMPARE(m->toolDeclined, declined);
    }

    void rowConversion()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, kept);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, verb);
        QFETCH(int, success);
        int counter = 4;
        const std::optional<ChatMessage> m = ChatHistory::loadHistory(row, counter);
        QCOMPARE(m.has_value(), kept);
        QCOMPARE(counter, kept ? 5 : 4);
        if (!m)
            return;
        QCOMPARE(rawValue(m->bubbleType), type);
        QCOMPARE(m->text, text);
        QCOMPARE(m->messageIndex, std::optional<int>(4));
        QCOMPARE(m->timestamp, QStringLiteral("10:00 AM"));
        QVERIFY(!m->isStreaming);
        if (type == QLatin1String("tool")) {
            QCOMPARE(m->toolDisplayVerb.value_or(QString()), verb);
            QCOMPARE(m->toolSuccess, std::optional<bool>(success == 1));
            QVERIFY(m->toolCallID && !m->toolCallID->isEmpty());
        } else {
            QVERIFY(!m->toolCallID && !m->toolName && !m->toolSuccess);
        }
    }

    // An empty reply cut off after its tools shows as the cut mark alone; without tools before it,
    // or not cut off, it shows nothing.
    void cutOffMarkAfterTools_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("after a tool, cut off") << "tool" << "interrupted" << true;
        QTest::newRow("after a tool, cut off and dismissed") << "tool" << "interrupted_dismissed" << true;
        QTest::newRow("after a tool, not cut off") << "tool" << "" << false;
        QTest::newRow("after the question, cut off") << "user" << "interrupted" << false;
    }
    void cutOffMarkAfterTools()
    {
        QFETCH(QString, before);
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        const QList<ChatMessage> loaded{message("q", BubbleType::user), tool("c1", "shell", false)};
        QJsonObject reply = row("assistant", "  ");
        if (!kind.isEmpty())
            reply["kind"] = kind;
        int counter = 2;
        QVERIFY(!ChatHistory::loadHistory(reply, counter));
        const std::optional<ChatMessage> mark =
            ChatHistory::cutOffMarkAfterTools(reply, before == QLatin1String("tool") ? loaded : loaded.first(1), counter);
        QCOMPARE(mark.has_value(), shown);
        QCOMPARE(counter, shown ? 3 : 2);
        if (mark) {
            QVERIFY(mark->isCutOffReply());
            QCOMPARE(mark->messageIndex, std::optional<int>(2));
        }
    }

    void toolFallbackAndKind()
    {
        int counter = 0;
        const std::optional<ChatMessage> fallback = ChatHistory::loadHistory(row("tool", "oops"), counter);
        QVERIFY(fallback);
        QCOMPARE(fallback->toolName, std::optional<QString>("tool"));
        QCOMPARE(fallback->toolSuccess, std::optional<bool>(false));
        QVERIFY(!fallback->toolDisplayVerb);

        QJsonObject agent = row("assistant", "hello");
        agent["kind"] = " brief \n";
        QCOMPARE(ChatHistory::loadHistory(agent, counter)->kind, std::optional<QString>("brief"));
        agent["kind"] = "  ";
        QVERIFY(!ChatHistory::loadHistory(agent, counter)->kind);

        const QJsonObject fields{{"tool_name", "x"}, {"tool_call_id", "c1"}, {"display_detail", ""}, {"display_icon", ""},
                                 {"args_summary", ""}};
        const std::optional<ChatMessage> t = ChatHistory::loadHistory(row("tool", toolContent(fields)), counter);
        QCOMPARE(t->toolCallID, std::optional<QString>("c1"));
        QVERIFY(!t->toolDisplayDetail);
        QCOMPARE(t->toolDisplayIcon, std::optional<QString>(""));
        QVERIFY(!t->toolArgsSummary);
    }

    void replyTail()
    {
        const QList<ChatMessage> list{message("q", BubbleType::user), message("a", BubbleType::agent), tool("c1", "t"),
                                      message("e", BubbleType::error), message("th", BubbleType::thinking)};
        QCOMPARE(texts(ChatHistory::currentReplyTail(list)), (QStringList{"a", "t"}));
        QVERIFY(ChatHistory::currentReplyTail({message("q", BubbleType::user)}).isEmpty());
        QVERIFY(ChatHistory::currentReplyTail({message("a", BubbleType::agent)}).isEmpty());
    }

    void tailMerge()
    {
        const QList<ChatMessage> history{message("q", BubbleType::user)};
        const QList<ChatMessage> tail{message("partial", BubbleType::agent, true), tool("c1", "t"), tool("", "x")};
        const QList<ChatMessage> merged = ChatHistory::mergeReplyTail(history, tail, true);
        QCOMPARE(texts(merged), (QStringList{"q", "partial", "t", "x"}));
        QVERIFY(!merged[1].isStreaming);
        // A preserved tool that never got a result shows as failed.
        QCOMPARE(merged[2].toolSuccess, std::optional<bool>(false));
        QVERIFY(!ChatHistory::mergeReplyTail(history, tail, false)[2].toolSuccess);

        // Once the history holds the reply, the live tail is not appended.
        const QList<ChatMessage> answered{message("q", BubbleType::user), message("full", BubbleType::agent)};
        QCOMPARE(texts(ChatHistory::mergeReplyTail(answered, tail, false)), (QStringList{"q", "full"}));

        // The text said before a call is stored as the call starts: the call the backend never
        // stored (cut while it asked) still joins it.
        const QList<ChatMessage> saidBeforeTheCall{message("q", BubbleType::user), message("Need approval.", BubbleType::agent)};
        QCOMPARE(texts(ChatHistory::mergeReplyTail(saidBeforeTheCall, {message("Need approval.", BubbleType::agent), tool("c1", "t")}, true)),
                 (QStringList{"q", "Need approval.", "t"}));

        // A tool call already in the history is not duplicated.
        const QList<ChatMessage> withTool{tool("c1", "old"), message("q", BubbleType::user)};
        QCOMPARE(texts(ChatHistory::mergeReplyTail(withTool, {tool("c1", "t")}, false)), (QStringList{"old", "q"}));
        // No user message: unchanged.
        QCOMPARE(texts(ChatHistory::mergeReplyTail({message("a", BubbleType::agent)}, tail, false)), (QStringList{"a"}));
    }

    void streamingMerge()
    {
        const QList<ChatMessage> current{message("q", BubbleType::user), message("Hel", BubbleType::agent, true),
                                         tool("c1", "t")};
        // History still ends with the question: the live bubble follows, still streaming.
        const QList<ChatMessage> pending = ChatHistory::mergeStreamingReply({message("q", BubbleType::user)}, current);
        QCOMPARE(texts(pending), (QStringList{"q", "Hel", "t"}));
        QVERIFY(pending[1].isStreaming);
        // History already has a reply that begins with the live text: that bubble is dropped.
        const QList<ChatMessage> stored{message("q", BubbleType::user), message("Hello there", BubbleType::agent)};
        QCOMPARE(texts(ChatHistory::mergeStreamingReply(stored, current)), (QStringList{"q", "Hello there", "t"}));
        // Nothing streams: the history alone.
        QCOMPARE(texts(ChatHistory::mergeStreamingReply(stored, {message("q", BubbleType::user)})),
                 (QStringList{"q", "Hello there"}));
        // A tool card waiting on its call is the live reply too, before any text streams, and
        // stays until the history has its call.
        const QList<ChatMessage> waiting{message("q", BubbleType::user), message("old answer", BubbleType::agent),
                                         tool("c2", "shell")};
        QCOMPARE(texts(ChatHistory::mergeStreamingReply({message("q", BubbleType::user)}, waiting)),
                 (QStringList{"q", "shell"}));
        const QList<ChatMessage> storedCall{message("q", BubbleType::user), tool("c2", "shell done", true)};
        QCOMPARE(texts(ChatHistory::mergeStreamingReply(storedCall, waiting)), (QStringList{"q", "shell done"}));
    }

    void identitiesAndIndexes()
    {
        const QList<ChatMessage> previous{message("q", BubbleType::user), tool("c1", "t"), tool("", "u"),
                                          message("a", BubbleType::agent)};
        const QList<ChatMessage> fresh{message("q", BubbleType::user), tool("c1", "t2"), tool("", "u"),
                                       message("q2", BubbleType::user), message("extra", BubbleType::agent)};
        const QList<ChatMessage> kept = ChatHistory::reindexMessages(ChatHistory::preservingMessageIDs(fresh, previous));
        QCOMPARE(kept[0].id(), previous[0].id());
        QCOMPARE(kept[1].id(), previous[1].id());
        QCOMPARE(kept[1].text, QStringLiteral("t2"));
        QVERIFY(kept[2].id() != previous[2].id()); // a tool without call id never keeps its id
        QVERIFY(kept[3].id() != previous[3].id()); // sender differs
        QCOMPARE(kept[4].id(), fresh[4].id());
        for (qsizetype i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i].messageIndex, std::optional<int>(int(i)));
        QCOMPARE(ChatHistory::preservingMessageIDs(fresh, {})[1].id(), fresh[1].id());
    }

    void vaultNotesAttachOnce()
    {
        HistoryModel model;
        model.setMessages({message("a1", BubbleType::agent), message("q", BubbleType::user), message("a2", BubbleType::agent)});
        const QList<VaultInjectedNote> notes{{"n1", "p", "One"}, {"n2", "p", "Two"}};
        model.attachVaultInjectedNotes(notes);
        QCOMPARE(model.messages()[2].vaultInjectedNotes, notes);
        model.attachVaultInjectedNotes({{"n3", "p", "Three"}});
        QCOMPARE(model.messages()[2].vaultInjectedNotes, notes);
        QVERIFY(model.messages()[0].vaultInjectedNotes.isEmpty());
    }

    void emptyHistoryClearsErrorAndAsksWelcome()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "[]");
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "token-1");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.setMessages({message("stale", BubbleType::agent)});
        model.setSendError(QStringLiteral("Failed to send message."));
        QVERIFY(reload(model, "t1", true));
        QVERIFY(model.messages().isEmpty());
        QVERIFY(!model.sendError());
        QCOMPARE(model.history()->historyLoadGeneration(), quint64(1));
        // Start-up is not over, so the welcome waits for it.
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::optional<QString>("t1"));
        QVERIFY(QTest::qWaitFor([&] { return server.requestCount("chat/context_usage") == 1; }, 5000));
        const QByteArray target = server.requests.first().target;
        QVERIFY(target.startsWith("/chat/messages?thread_id=t1"));
        QCOMPARE(server.requests.first().headers.value("x-auth-token"), QByteArray("token-1"));
    }

    void unchangedReloadKeepsIdentities()
    {
        const QJsonArray rows{row("user", "q"), row("assistant", "a"),
                              row("tool", toolContent({{"tool_name", "x"}, {"tool_call_id", "c9"}}))};
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, rowsBody(rows));
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        QVERIFY(reload(model, "t1"));
        const QList<ChatMessage> first = model.messages();
        QCOMPARE(texts(first), (QStringList{"q", "a", ""}));
        QVERIFY(reload(model, "t1"));
        for (qsizetype i = 0; i < first.size(); ++i) {
            QCOMPARE(model.messages()[i].id(), first[i].id());
            QVERIFY(model.materializedBubbleIDs().contains(first[i].id()));
        }
        QVERIFY(model.suppressMessageListAnimation());
        QTRY_VERIFY(!model.suppressMessageListAnimation());
    }

    void failedLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("error text") << 500 << QByteArray("{\"error\":\"database is locked\"}") << "database is locked";
        QTest::newRow("no body") << 404 << QByteArray() << "Could not load conversation (HTTP 404).";
        QTest::newRow("error body that looks like rows") << 500 << QByteArray("[{\"role\":\"user\",\"content\":\"x\"}]")
                                                         << "Could not load conversation (HTTP 500).";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "Could not load conversation.";
    }
    void failedLoads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.setMessages({message("kept", BubbleType::user)});
        QVERIFY(reload(model, "t1", true));
        QCOMPARE(model.sendError(), std::optional<QString>(error));
        // An error reply is never taken for rows.
        QCOMPARE(texts(model.messages()), QStringList{"kept"});
        QCOMPARE(server.requestCount("chat/context_usage"), 0);
        QVERIFY(!model.welcome()->deferredWelcomeThreadID());
    }

    void refusedConnectionShowsRetryBubble()
    {
        quint16 port = 0;
        {
            ScriptedHttpServer closed;
            port = closed.port();
        }
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        QVERIFY(reload(model, "t1"));
        QCOMPARE(model.sendError(), std::optional<QString>("Could not load conversation."));
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.messages()[0].bubbleType, BubbleType::error);
        QCOMPARE(model.messages()[0].text, QStringLiteral("Could not load conversation - Click to retry"));
    }

    void onlyNewestLoadApplies_data()
    {
        QTest::addColumn<int>("olderStatus");
        QTest::newRow("older success") << 200;
        QTest::newRow("older http error") << 500;
    }
    void onlyNewestLoadApplies()
    {
        QFETCH(int, olderStatus);
        int historyRequests = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (!request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "{}");
            if (++historyRequests == 1) {
                ScriptedHttpServer::Response slow = ScriptedHttpServer::json(olderStatus, rowsBody({row("user", "older")}));
                slow.delayMs = 500;
                return slow;
            }
            return ScriptedHttpServer::json(200, rowsBody({row("user", "newer")}));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        int finished = 0;
        OwnedTask first;
        OwnedTask second;
        first.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> load = model.reloadHistory(token, "t1", false, false);
            co_await token.task(std::move(load));
            ++finished;
        });
        QVERIFY(QTest::qWaitFor([&] { return historyRequests == 1; }, 5000));
        second.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> load = model.reloadHistory(token, "t1", false, false);
            co_await token.task(std::move(load));
            ++finished;
        });
        QVERIFY(QTest::qWaitFor([&] { return finished == 2; }, 10000));
        QCOMPARE(texts(model.messages()), QStringList{"newer"});
        QVERIFY(!model.sendError());
    }

    void runningReplySurvivesReload()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, rowsBody({row("user", "q")}));
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.setMessages({message("q", BubbleType::user), message("Par", BubbleType::agent, true)});
        model.setSendButtonState("stop");
        const quint64 scroll = model.scrollToEndWhenReady();
        QVERIFY(reload(model, "t1", false, true));
        QCOMPARE(texts(model.messages()), (QStringList{"q", "Par"}));
        QVERIFY(model.messages()[1].isStreaming);
        QCOMPARE(model.scrollToEndWhenReady(), scroll);

        // Without keeping the stream, the tail is appended and no longer streams.
        QVERIFY(reload(model, "t1", false, false));
        QCOMPARE(texts(model.messages()), (QStringList{"q", "Par"}));
        QVERIFY(!model.messages()[1].isStreaming);
    }

    void interruptedTailIsMergedOnEveryLoad()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, rowsBody({row("user", "q")}));
            return ScriptedHttpServer::json(200, "{\"ok\":true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        HistoryModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.setMessages({message("q", BubbleType::user), message("half a reply", BubbleType::agent, true), tool("c1", "reading")});
        model.setSendButtonState("stop");
        // The stream dropped during the reply: the tail is kept for this thread.
        model.markReplyInterrupted(QStringLiteral("t1"), false);
        QVERIFY(model.history()->preserveInterruptedTailByThread().contains("t1"));
        for (int load = 0; load < 2; ++load) {
            QVERIFY(reload(model, "t1", true));
            QCOMPARE(texts(model.messages()), (QStringList{"q", "half a reply", "reading"}));
            QCOMPARE(model.messages()[2].toolSuccess, std::optional<bool>(false));
            QVERIFY(!model.messages()[1].isStreaming);
            for (const ChatMessage& m : model.messages())
                QVERIFY(model.materializedBubbleIDs().contains(m.id()));
        }
        QVERIFY(!model.welcome()->deferredWelcomeThreadID());
    }
};

KAVO_TEST(TestChatHistory)
#include "TestChatHistory.moc"
