#include "app/AwaitTask.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ToolStatusText.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kToolsThread = QStringLiteral("tools-1");

class ToolsModel : public ChatViewModel
{
public:
    ToolsModel() { setCurrentThreadID(kToolsThread); }
    using ChatViewModel::setBackend;

    // One event of this conversation's stream, through the dispatcher.
    void event(QJsonObject event)
    {
        if (!event.contains(QStringLiteral("thread_id")))
            event.insert(QStringLiteral("thread_id"), kToolsThread);
        handleStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }

    QList<ChatMessage> tools() const
    {
        QList<ChatMessage> found;
        for (const ChatMessage& message : messages()) {
            if (message.bubbleType == BubbleType::tool)
                found.append(message);
        }
        return found;
    }
};

QJsonObject toolStart(const QString& id, const QString& name, const QString& detail = QString())
{
    QJsonObject event{{"type", "tool_start"}, {"tool_name", name}, {"display_detail", detail}};
    if (!id.isEmpty())
        event.insert("tool_call_id", id);
    return event;
}

QJsonObject challenge(const QString& host, const QString& url, const QString& state = QStringLiteral("challenge"))
{
    return QJsonObject{{"type", "web_unlock_status"}, {"host", host}, {"state", state}, {"url", url}, {"failure_count", "2"}};
}

} // namespace

class TestChatTools : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase() { QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError())); }

    void eventFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("callID");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<std::optional<QString>>("icon");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("success");
        // The user refused the call when asked; only an unsuccessful result is declined.
        QTest::addColumn<bool>("declined");
        const QString label = toolActivityLabel(QStringLiteral("search_web"));
        QTest::newRow("empty") << QByteArray("{}") << QString() << "tool" << toolActivityLabel("tool") << std::optional<QString>()
                               << std::optional<QString>() << 0.0 << true << false;
        QTest::newRow("blank verb, empty detail") << QByteArray("{\"tool_name\":\"search_web\",\"display_verb\":\"  \\n \",\"display_detail\":\"\"}")
                                                  << QString() << "search_web" << label << std::optional<QString>()
                                                  << std::optional<QString>() << 0.0 << true << false;
        QTest::newRow("all members") << QByteArray("{\"tool_call_id\":\"c1\",\"tool_name\":\"t\",\"display_verb\":\" Looking \","
                                                   "\"display_detail\":\"x\",\"display_icon\":\"globe\",\"progress_pct\":40}")
                                     << "c1" << "t" << "Looking" << std::optional<QString>("x") << std::optional<QString>("globe") << 40.0
                                     << true << false;
        QTest::newRow("progress above") << QByteArray("{\"progress_pct\":150}") << QString() << "tool" << toolActivityLabel("tool")
                                        << std::optional<QString>() << std::optional<QString>() << 100.0 << true << false;
        QTest::newRow("progress below") << QByteArray("{\"progress_pct\":-5}") << QString() << "tool" << toolActivityLabel("tool")
                                        << std::optional<QString>() << std::optional<QString>() << 0.0 << true << false;
        QTest::newRow("progress as text, id not text") << QByteArray("{\"progress_pct\":\"40\",\"tool_call_id\":7}") << QString() << "tool"
                                                       << toolActivityLabel("tool") << std::optional<QString>() << std::optional<QString>()
                                                       << 0.0 << true << false;
        QTest::newRow("success false") << QByteArray("{\"success\":false}") << QString() << "tool" << toolActivityLabel("tool")
                                       << std::optional<QString>() << std::optional<QString>() << 0.0 << false << false;
        QTest::newRow("success as word") << QByteArray("{\"success\":\" No \"}") << QString() << "tool" << toolActivityLabel("tool")
                                         << std::optional<QString>() << std::optional<QString>() << 0.0 << false << false;
        QTest::newRow("success as number") << QByteArray("{\"success\":0}") << QString() << "tool" << toolActivityLabel("tool")
                                           << std::optional<QString>() << std::optional<QString>() << 0.0 << false << false;
        QTest::newRow("declined") << QByteArray("{\"success\":false,\"declined\":true}") << QString() << "tool"
                                  << toolActivityLabel("tool") << std::optional<QString>() << std::optional<QString>()
                                  << 0.0 << false << true;
        QTest::newRow("declined yet successful") << QByteArray("{\"success\":true,\"declined\":true}") << QString()
                                                 << "tool" << toolActivityLabel("tool") << std::optional<QString>()
                                                 << std::optional<QString>() << 0.0 << true << false;
        QTest::newRow("success unreadable") << QByteArray("{\"success\":\"maybe\"}") << QString() << "tool" << toolActivityLabel("tool")
                                            << std::optional<QString>() << std::optional<QString>() << 0.0 << true << false;
    }
    void eventFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, callID);
        QFETCH(QString, name);
        QFETCH(QString, verb);
        QFETCH(std::optional<QString>, detail);
        QFETCH(std::optional<QString>, icon);
        QFETCH(double, progress);
        QFETCH(bool, success);
        QFETCH(bool, declined);
        const ChatTurn::ToolEventFields fields = ChatTurn::toolEventFields(QJsonDocument::fromJson(json).object());
        QCOMPARE(fields.toolCallID, callID);
        QCOMPARE(fields.toolName, name);
        QCOMPARE(fields.displayVerb, verb);
        QCOMPARE(fields.displayDetail, detail);
        QCOMPARE(fields.displayIcon, icon);
        QCOMPARE(fields.progressPct, progress);
        QCOMPARE(fields.success, success);
        QCOMPARE(fields.declined, declined);
    }

    void startWithoutIdThenResult()
    {
        ToolsModel model;
        model.setMessages({ChatMessage(QStringLiteral("hi"), true, BubbleType::user), ChatMessage(QString(), false, BubbleType::agent)});
        const quint64 scroll = model.scrollToEndWhenReady();
        QJsonObject start = toolStart(QString(), QStringLiteral("list_files"), QStringLiteral("~/Documents"));
        start.insert("summary", " 3 found ");
        model.event(start);
        // The blank agent bubble is gone; the tool bubble follows the user's message.
        QCOMPARE(model.messages().size(), 2);
        const ChatMessage bubble = model.messages().last();
        QCOMPARE(bubble.bubbleType, BubbleType::tool);
        QVERIFY(bubble.isStreaming);
        QVERIFY(!bubble.toolCallID.value_or(QString()).isEmpty());
        QCOMPARE(bubble.text, toolActivityLabel("list_files") + "\n~/Documents\n3 found");
        QCOMPARE(bubble.messageIndex, std::optional(1));
        QCOMPARE(bubble.toolProgressPct, std::optional(0.0));
        QCOMPARE(bubble.toolSuccess, std::nullopt);
        QCOMPARE(model.scrollToEndWhenReady(), scroll + 1);

        model.event(QJsonObject{{"type", "tool_result"}, {"tool_name", "list_files"}, {"summary", "a\nb"}});
        const ChatMessage done = model.messages().last();
        QCOMPARE(done.id(), bubble.id());
        QVERIFY(!done.isStreaming);
        QCOMPARE(done.toolSuccess, std::optional(true));
        QCOMPARE(done.text, QStringLiteral("a\nb"));
        QCOMPARE(done.toolDisplayDetail, std::optional(QStringLiteral("~/Documents")));
        QCOMPARE(done.toolDisplayVerb, bubble.toolDisplayVerb);
        QCOMPARE(model.scrollToEndWhenReady(), scroll + 1);

        // The reply that follows gets a fresh bubble below the tool, though no agent bubble is left.
        model.event(QJsonObject{{"type", "message_update"}, {"text", "Found three files."}});
        QCOMPARE(model.messages().size(), 3);
        QCOMPARE(model.messages().last().bubbleType, BubbleType::agent);
        QCOMPARE(model.messages().last().text, QStringLiteral("Found three files."));
        QVERIFY(!model.messages().last().isStreaming);
    }

    void hiddenToolBubbles()
    {
        ToolsModel model;
        model.setShowToolBubblesInChat(false);
        model.event(toolStart(QStringLiteral("s1"), QStringLiteral("search_filesystem")));
        QVERIFY(model.tools().isEmpty());
        model.event(toolStart(QStringLiteral("w1"), QStringLiteral("read_webpage"), QStringLiteral("https://example.com")));
        QCOMPARE(model.tools().size(), 1);
        // The hidden call's result still shows, finished.
        model.event(QJsonObject{{"type", "tool_result"}, {"tool_call_id", "s1"}, {"tool_name", "search_filesystem"},
                                {"summary", "Found 2"}, {"success", false}});
        QCOMPARE(model.tools().size(), 2);
        const ChatMessage result = model.tools().last();
        QCOMPARE(result.toolCallID, std::optional(QStringLiteral("s1")));
        QVERIFY(!result.isStreaming);
        QCOMPARE(result.toolSuccess, std::optional(false));
        QCOMPARE(result.toolDisplayVerb, std::optional(toolActivityLabel(QStringLiteral("search_filesystem"))));
        QCOMPARE(result.toolProgressPct, std::nullopt);
    }

    void progressAndRepeatedIds()
    {
        ToolsModel model;
        model.event(toolStart(QStringLiteral("c"), QStringLiteral("a")));
        model.event(toolStart(QStringLiteral("c"), QStringLiteral("b")));
        QCOMPARE(model.tools().size(), 2);
        const QList<std::pair<QJsonValue, double>> steps{{150, 100.0}, {-5, 0.0}, {40, 40.0}, {12.5, 12.5}};
        for (const auto& [value, stored] : steps) {
            model.event(QJsonObject{{"type", "tool_progress"}, {"tool_call_id", "c"}, {"progress_pct", value}});
            QCOMPARE(model.tools().last().toolProgressPct, std::optional(stored));
            QCOMPARE(model.tools().first().toolProgressPct, std::optional(0.0));
        }
        const QList<ChatMessage> before = model.tools();
        model.event(QJsonObject{{"type", "tool_progress"}, {"tool_call_id", "nobody"}, {"progress_pct", 50}});
        model.event(QJsonObject{{"type", "tool_progress"}, {"progress_pct", 50}});
        QCOMPARE(model.tools().size(), 2);
        QCOMPARE(model.tools().last().toolProgressPct, before.last().toolProgressPct);
        // The result goes to the newer bubble of that id.
        model.event(QJsonObject{{"type", "tool_result"}, {"tool_call_id", "c"}, {"tool_name", "b"}, {"summary", "B\nbody"}});
        QVERIFY(model.tools().first().isStreaming);
        QVERIFY(!model.tools().last().isStreaming);
        // A first line that repeats the tool's name is dropped.
        QCOMPARE(model.tools().last().text, QStringLiteral("body"));
    }

    void webUnlockOffers()
    {
        ToolsModel model;
        model.event(toolStart(QStringLiteral("r1"), QStringLiteral("read_webpage"), QStringLiteral("Reading https://www.Example.com/a")));
        // Another conversation's challenge updates the shared state only.
        model.event(QJsonObject{{"type", "web_unlock_status"}, {"thread_id", "other"}, {"host", "example.com"}, {"state", "challenge"},
                                {"url", "https://example.com/a"}});
        QVERIFY(!model.tools().last().text.contains(WebUnlockOffer::startMarker()));

        // Capitals and a trailing blank still read as a challenge.
        model.event(challenge(QStringLiteral("example.com"), QStringLiteral("https://example.com/a"), QStringLiteral("CHALLENGE ")));
        QString text = model.tools().last().text;
        const std::optional<WebUnlockOffer> first = WebUnlockOffer::parse(QStringLiteral("read_webpage"), text);
        QVERIFY2(first, qPrintable(text));
        QCOMPARE(first->url, QUrl(QStringLiteral("https://example.com/a")));
        QVERIFY(text.endsWith(QStringLiteral("Reading https://www.Example.com/a\n\n") + WebUnlockOffer::markerBlock(*first)));

        // The same site under its www name replaces the offer; another site leaves it alone.
        model.event(challenge(QStringLiteral("www.example.com"), QStringLiteral("https://www.example.com/b")));
        text = model.tools().last().text;
        QCOMPARE(text.count(WebUnlockOffer::startMarker()), 1);
        QCOMPARE(WebUnlockOffer::parse(QStringLiteral("read_webpage"), text)->url, QUrl(QStringLiteral("https://www.example.com/b")));
        model.event(challenge(QStringLiteral("other.org"), QStringLiteral("https://other.org/")));
        QCOMPARE(model.tools().last().text, text);

        // A reader bubble that never mentions the host gets no offer; nor does a finished one.
        model.event(toolStart(QStringLiteral("r2"), QStringLiteral("read_webpage"), QStringLiteral("Reading a page")));
        model.event(challenge(QStringLiteral("news.example.net"), QStringLiteral("https://news.example.net/")));
        QVERIFY(!model.tools().last().text.contains(WebUnlockOffer::startMarker()));
        model.event(QJsonObject{{"type", "tool_result"}, {"tool_call_id", "r2"}, {"tool_name", "read_webpage"}, {"summary", "news.example.net"}});
        model.event(challenge(QStringLiteral("news.example.net"), QStringLiteral("https://news.example.net/")));
        QVERIFY(!model.tools().last().text.contains(WebUnlockOffer::startMarker()));
        // Missing members: ignored.
        model.event(QJsonObject{{"type", "web_unlock_status"}, {"host", " "}, {"state", "challenge"}});
    }

    void toolCallFromStandin()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tool contents");
        file.close();
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ToolsModel model;
        model.connect(&endpoint, QStringLiteral("tools-live"));
        QVERIFY(QTest::qWaitFor([&] { return !model.isConnecting() && model.eventStream()->isStreamRunning(); }, 15000));
        QTest::qWait(300);
        auto upload = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, QStringLiteral("keep this"), {QUrl::fromLocalFile(file.fileName())});
        };
        QCOMPARE(awaitTask<bool>(upload), std::optional(true));
        QVERIFY(QTest::qWaitFor([&] {
            return !model.messages().isEmpty() && model.messages().first().fileAttachments.size() == 1
                && model.sendButtonState() == QLatin1String("send") && model.messages().size() >= 2;
        }, 15000));
        const QString stored = model.messages().first().fileAttachments.first().url.fileName();
        auto read = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("/read ") + stored); };
        QCOMPARE(awaitTask<bool>(read), std::optional(true));
        QVERIFY(QTest::qWaitFor([&] {
            const QList<ChatMessage> tools = model.tools();
            return !tools.isEmpty() && !tools.last().isStreaming && model.sendButtonState() == QLatin1String("send")
                && model.messages().last().text == QLatin1String("tool contents");
        }, 15000));
        const ChatMessage tool = model.tools().last();
        QCOMPARE(tool.toolName, std::optional(QStringLiteral("read_file")));
        QCOMPARE(tool.toolSuccess, std::optional(true));
        QCOMPARE(tool.toolDisplayVerb, std::optional(QStringLiteral("Reading file")));
        QCOMPARE(tool.toolProgressPct, std::optional(100.0));
        // Its output, behind "Show output", is what was read.
        QCOMPARE(tool.text, QStringLiteral("tool contents"));
    }

    void aToolCallTheBackendRefusesShowsAsAFailedTool()
    {
        // The model saves a deliverable of a kind Results does not take.
        const QJsonObject call{{"id", "call_d1"}, {"name", "commit_results_deliverable"},
                               {"arguments", QJsonObject{{"title", "Walk summary"}, {"content", "# Walk"}, {"content_type", "pdf"}}}};
        const QJsonArray turns{QJsonObject{{"match", "deliver"}, {"tool_calls", QJsonArray{call}}},
                               QJsonObject{{"match", "deliver"}, {"after_tool", true}, {"reply", "It was not saved."}}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", turns}}), qPrintable(error));
        // The class's backend asks this model from here on: this case runs last.
        StandinBackend& backend = m_backend;
        QVERIFY(LiveChat::postPreferences(backend, {{"inference_engine", "external"}, {"use_external_backend", true},
                                                    {"mlx_enabled", false}, {"backend_base_url", server.baseUrl()},
                                                    {"_config_kanban", QJsonObject{{"enabled", false}}}}));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        ToolsModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("tools-refused")));
        QVERIFY(LiveChat::sendAndWaitTurn(model, QStringLiteral("Please deliver a summary")));
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text == QLatin1String("It was not saved."), 15000);
        const QList<ChatMessage> tools = model.tools();
        QCOMPARE(tools.size(), 1);
        QCOMPARE(tools.first().toolName, std::optional(QStringLiteral("commit_results_deliverable")));
        QCOMPARE(tools.first().toolSuccess, std::optional(false));
        QVERIFY(!tools.first().isStreaming);
        QCOMPARE(tools.first().text, QStringLiteral("Error: \"content_type\" is one of: html, markdown, text."));
        model.disconnect();
    }
};

KAVO_TEST(TestChatTools)
#include "TestChatTools.moc"
