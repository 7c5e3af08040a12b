#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>

namespace {

// Records which dispatch row each event reached, in order.
class RecordingChatViewModel : public ChatViewModel
{
public:
    QStringList calls;

    void bind(const QString& threadID) { setCurrentThreadID(threadID); }
    void markDisconnected(bool disconnected) { setIsDisconnected(disconnected); }

protected:
    // Records the row each event reached instead of handling it.
    void dispatchStreamEvent(ChatStreamEventKind kind, const QString& type, const QJsonObject& event) override
    {
        if (kind == ChatStreamEventKind::sideQuestion)
            QCOMPARE(type, event.value("type").toString());
        calls.append(QString::fromLatin1(rowName(kind)) + ':' + event.value("type").toString());
    }

private:
    static const char* rowName(ChatStreamEventKind kind)
    {
        using K = ChatStreamEventKind;
        switch (kind) {
        case K::duplexUserPartial: return "duplexUserPartial";
        case K::duplexUserFinal: return "duplexUserFinal";
        case K::duplexAgentState: return "duplexAgentState";
        case K::duplexInterrupted: return "duplexInterrupted";
        case K::thinkingShow: return "thinkingShow";
        case K::thinkingHide: return "thinkingHide";
        case K::sideQuestion: return "sideQuestion";
        case K::messageAdd: return "messageAdd";
        case K::chunk: return "chunk";
        case K::messageUpdate: return "messageUpdate";
        case K::toolStart: return "toolStart";
        case K::toolProgress: return "toolProgress";
        case K::toolResult: return "toolResult";
        case K::contextUsage: return "contextUsage";
        case K::memoryTurnSummary: return "memoryTurnSummary";
        case K::knowledgeTurnSummary: return "knowledgeTurnSummary";
        case K::vaultTurnSummary: return "vaultTurnSummary";
        case K::imageAdd: return "imageAdd";
        case K::uiOpenMeshSend: return "uiOpenMeshSend";
        case K::displayWindow: return "displayWindow";
        case K::resultsProjectRenamed: return "resultsProjectRenamed";
        case K::status: return "status";
        case K::sendButton: return "sendButton";
        case K::inputClear: return "inputClear";
        case K::sendError: return "sendError";
        case K::messagesReload: return "messagesReload";
        case K::threadStateReload: return "threadStateReload";
        case K::kanbanEvent: return "kanbanEvent";
        case K::systemEvent: return "systemEvent";
        case K::webUnlockStatus: return "webUnlockStatus";
        }
        return "";
    }
};

QStringList& capturedLog()
{
    static QStringList lines;
    return lines;
}

void captureMessages(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "com.kavo.app.ChatViewModel")
        capturedLog().append(message);
}

QString streamLine(const QString& type, const QString& threadID = QString(), const QString& extra = QString())
{
    QString json = "{\"type\": \"" + type + "\"";
    if (!threadID.isNull())
        json += ", \"thread_id\": \"" + threadID + "\"";
    if (!extra.isEmpty())
        json += ", " + extra;
    return json + "}";
}

} // namespace

class TestChatStreamDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("com.kavo.app.ChatViewModel.debug=true");
        qInstallMessageHandler(captureMessages);
    }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }
    void init() { capturedLog().clear(); }

    void everyTypeReachesItsHook_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("hook");
        const QList<QPair<const char*, const char*>> rows{
            {"duplex_user_partial", "duplexUserPartial"}, {"duplex_user_final", "duplexUserFinal"},
            {"duplex_agent_state", "duplexAgentState"}, {"duplex_interrupted", "duplexInterrupted"},
            {"thinking_show", "thinkingShow"}, {"thinking_hide", "thinkingHide"},
            {"btw_echo", "sideQuestion"}, {"btw_pending", "sideQuestion"}, {"btw_result", "sideQuestion"},
            {"message_add", "messageAdd"}, {"chunk", "chunk"}, {"message_update", "messageUpdate"},
            {"tool_start", "toolStart"}, {"tool_progress", "toolProgress"}, {"tool_result", "toolResult"},
            {"context_usage", "contextUsage"}, {"memory_turn_summary", "memoryTurnSummary"},
            {"knowledge_turn_summary", "knowledgeTurnSummary"}, {"vault_turn_summary", "vaultTurnSummary"},
            {"image_add", "imageAdd"}, {"ui_open_mesh_send", "uiOpenMeshSend"}, {"display_window", "displayWindow"},
            {"results_project_renamed", "resultsProjectRenamed"}, {"status", "status"}, {"send_button", "sendButton"},
            {"input_clear", "inputClear"}, {"send_error", "sendError"}, {"messages_reload", "messagesReload"},
            {"thread_state_reload", "threadStateReload"}, {"kanban_event", "kanbanEvent"},
            {"system_event", "systemEvent"}, {"web_unlock_status", "webUnlockStatus"},
        };
        for (const auto& [type, hook] : rows)
            QTest::newRow(type) << type << hook;
    }
    void everyTypeReachesItsHook()
    {
        QFETCH(QString, type);
        QFETCH(QString, hook);
        RecordingChatViewModel model;
        model.bind("t-1");
        model.handleStreamEvent(streamLine(type, "t-1"));
        model.handleStreamEvent(streamLine(type)); // without a thread id
        QCOMPARE(model.calls, (QStringList{hook + ':' + type, hook + ':' + type}));
        QVERIFY(capturedLog().isEmpty());
    }

    void eventsAreHandledInStreamOrder()
    {
        RecordingChatViewModel model;
        model.bind("t-1");
        for (const char* type : {"thinking_show", "message_add", "chunk", "chunk", "message_update", "thinking_hide", "send_button"})
            model.handleStreamEvent(streamLine(type, "t-1"));
        QCOMPARE(model.calls, (QStringList{"thinkingShow:thinking_show", "messageAdd:message_add", "chunk:chunk", "chunk:chunk",
                                           "messageUpdate:message_update", "thinkingHide:thinking_hide", "sendButton:send_button"}));
    }

    void filters_data()
    {
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("transitioning");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("delivered");
        // Conversation filter: plain string equality, an empty or non-string id passes.
        QTest::newRow("own thread") << false << false << streamLine("chunk", "t-1") << true;
        QTest::newRow("other thread") << false << false << streamLine("chunk", "t-2") << false;
        QTest::newRow("padded id is another thread") << false << false << streamLine("chunk", " t-1") << false;
        QTest::newRow("empty id") << false << false << streamLine("chunk", "") << true;
        QTest::newRow("numeric id") << false << false << QString("{\"type\": \"chunk\", \"thread_id\": 5}") << true;
        QTest::newRow("knowledge summary of another thread") << false << false << streamLine("knowledge_turn_summary", "t-9") << true;
        QTest::newRow("web unlock of another thread") << false << false << streamLine("web_unlock_status", "t-9") << true;
        QTest::newRow("display window of another thread") << false << false << streamLine("display_window", "t-9") << true;
        // Transition filter.
        QTest::newRow("switching: message_add") << false << true << streamLine("message_add") << false;
        QTest::newRow("switching: vault summary") << false << true << streamLine("vault_turn_summary") << true;
        QTest::newRow("switching: web unlock") << false << true << streamLine("web_unlock_status") << true;
        QTest::newRow("switching: display window") << false << true << streamLine("display_window") << true;
        // Disconnected filter: only the cross-thread types.
        QTest::newRow("disconnected: chunk") << true << false << streamLine("chunk", "t-1") << false;
        QTest::newRow("disconnected: vault summary") << true << false << streamLine("vault_turn_summary") << false;
        QTest::newRow("disconnected: display window") << true << false << streamLine("display_window", "t-9") << true;
    }
    void filters()
    {
        QFETCH(bool, disconnected);
        QFETCH(bool, transitioning);
        QFETCH(QString, payload);
        QFETCH(bool, delivered);
        RecordingChatViewModel model;
        model.bind("t-1");
        model.markDisconnected(disconnected);
        model.setIsTransitioning(transitioning);
        model.handleStreamEvent(payload);
        QCOMPARE(model.calls.size(), delivered ? 1 : 0);
    }

    void conversationsChangedPassesBeforeTheFilters()
    {
        RecordingChatViewModel model;
        model.bind("t-1");
        model.setIsTransitioning(true);
        model.handleStreamEvent(streamLine("conversations_changed", "t-other"));
        QVERIFY(model.conversationsChanged());
        QVERIFY(model.calls.isEmpty());

        RecordingChatViewModel disconnected;
        disconnected.markDisconnected(true);
        disconnected.handleStreamEvent(streamLine("conversations_changed"));
        QVERIFY(!disconnected.conversationsChanged());
    }

    void voiceForwarding_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("forwarded");
        QTest::newRow("chunk") << streamLine("chunk", "t-1", "\"text\": \"hi\"") << true;
        QTest::newRow("message_update") << streamLine("message_update") << true;
        QTest::newRow("send_error") << streamLine("send_error") << true;
        QTest::newRow("error bubble") << streamLine("message_add", "", "\"bubble_type\": \"error\"") << true;
        QTest::newRow("agent bubble") << streamLine("message_add", "", "\"bubble_type\": \"agent\"") << false;
        QTest::newRow("chunk of another thread") << streamLine("chunk", "t-2") << false;
        QTest::newRow("status") << streamLine("status") << false;
    }
    void voiceForwarding()
    {
        QFETCH(QString, payload);
        QFETCH(bool, forwarded);
        RecordingChatViewModel model;
        model.bind("t-1");
        QList<QVariantMap> seen;
        model.onDuplexAgentStreamEvent = [&](const QVariantMap& e) {
            QVERIFY(model.calls.isEmpty()); // forwarded before it is handled
            seen.append(e);
        };
        model.handleStreamEvent(payload);
        QCOMPARE(seen.size(), forwarded ? 1 : 0);
        if (forwarded)
            QCOMPARE(seen.first().value("type").toString(), QJsonDocument::fromJson(payload.toUtf8()).object().value("type").toString());
    }

    void malformedPayloadsAreDroppedWithoutTheirText_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("typeInLog");
        QTest::newRow("not json") << "secret words of the user" << "none";
        QTest::newRow("array") << "[\"secret\", \"words\"]" << "none";
        QTest::newRow("no type") << "{\"text\": \"secret words\"}" << "none";
        QTest::newRow("numeric type") << "{\"type\": 3, \"text\": \"secret words\"}" << "number";
        QTest::newRow("long") << QString("{\"text\": \"") + QString(300, u's') << "none";
    }
    void malformedPayloadsAreDroppedWithoutTheirText()
    {
        QFETCH(QString, payload);
        QFETCH(QString, typeInLog);
        RecordingChatViewModel model;
        model.handleStreamEvent(payload);
        QVERIFY(model.calls.isEmpty());
        QCOMPARE(capturedLog().size(), 1);
        const QString line = capturedLog().first();
        QVERIFY2(line.startsWith("SSE: dropped malformed event"), qPrintable(line));
        QVERIFY2(line.contains("type: " + typeInLog), qPrintable(line));
        QVERIFY2(line.contains("length: " + QString::number(payload.toUtf8().size())), qPrintable(line));
        QVERIFY2(!line.contains("secret") && !line.contains("sss"), qPrintable(line));
    }

    void unknownTypesAreLoggedOncePerRun()
    {
        RecordingChatViewModel first;
        RecordingChatViewModel second;
        first.bind("t-1");
        second.bind("t-2");
        first.handleStreamEvent(streamLine("brand_new_event", "t-1"));
        second.handleStreamEvent(streamLine("brand_new_event", "t-2"));
        first.handleStreamEvent(streamLine("brand_new_event"));
        QCOMPARE(capturedLog(), QStringList{"SSE: unhandled event type (logged once): brand_new_event"});
        QVERIFY(loggedUnknownEventTypes().contains("brand_new_event"));
        QVERIFY(first.calls.isEmpty() && second.calls.isEmpty());

        first.handleStreamEvent(streamLine("another_new_event"));
        QCOMPARE(capturedLog().size(), 2);
    }

    void filteredUnknownTypesAreNotLogged()
    {
        RecordingChatViewModel model;
        model.bind("t-1");
        model.handleStreamEvent(streamLine("foreign_unknown_event", "t-2"));
        QVERIFY(capturedLog().isEmpty());
        QVERIFY(!loggedUnknownEventTypes().contains("foreign_unknown_event"));
    }
};

KAVO_TEST(TestChatStreamDispatch)
#include "TestChatStreamDispatch.moc"
