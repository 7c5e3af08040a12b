#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "support/BackendCrashes.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

// What the main window does with its chat when the backend stops being ready and comes back:
// a running reply is kept as interrupted and the stream stops; the conversation is attached again.
class WindowChatFollower : public QObject
{
public:
    WindowChatFollower(PythonBackend& backend, ChatViewModel& model, QString threadID)
        : m_backend(backend)
        , m_model(model)
        , m_threadID(std::move(threadID))
    {
        QObject::connect(&backend, &PythonBackend::stateChanged, this, [this] { follow(); });
        follow();
    }

private:
    void follow()
    {
        if (m_backend.state().isReady()) {
            if (!m_attached) {
                m_attached = true;
                m_model.connect(PythonBackendEndpoint::of(&m_backend), m_threadID);
            }
            return;
        }
        if (!m_attached)
            return;
        m_attached = false;
        if (m_model.sendButtonState() == QLatin1String("stop"))
            m_model.markReplyInterrupted(std::nullopt, true);
        else
            m_model.stopEventStream();
    }

    PythonBackend& m_backend;
    ChatViewModel& m_model;
    QString m_threadID;
    bool m_attached = false;
};

} // namespace

// A reply the backend is killed under, against the real stand-in and its supervisor: what the
// chat showed of it is stored by the restarted backend, marked cut off, and a later start of the
// whole app shows it again.
class TestChatReplyBackendCrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void aReplyCutByABackendCrashSurvivesTheRestart_data()
    {
        QTest::addColumn<QJsonArray>("turns");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("dismissWhileDown");
        QTest::addColumn<QStringList>("stored");
        // The reply's bubbles of text once loaded again (a reply cut after its tool keeps its cut mark).
        QTest::addColumn<int>("textBubbles");

        const QJsonObject slow{{"match", ""}, {"first_token_delay", 120}, {"reply", "Too late."}};
        QJsonObject slowAfterTool = slow;
        slowAfterTool.insert("after_tool", true);
        const QJsonObject story{{"match", ""}, {"reply", QString(QStringLiteral("Words that keep coming slowly. ")).repeated(80)},
                                {"piece_delay", 0.05}};
        const QJsonObject shell{{"name", "shell"}, {"id", "call_shell"}, {"arguments", QJsonObject{{"command", "true"}}}};
        const QJsonObject callsShell{{"match", ""}, {"tool_calls", QJsonArray{shell}}};

        QTest::newRow("before the first token") << QJsonArray{slow} << "asked" << false
                                                << QStringList{"user:", "assistant:interrupted"} << 0;
        QTest::newRow("mid-text") << QJsonArray{story} << "text" << false << QStringList{"user:", "assistant:interrupted"} << 1;
        QTest::newRow("during a tool call") << QJsonArray{callsShell, slowAfterTool} << "tool" << false
                                            << QStringList{"user:", "tool:", "assistant:interrupted"} << 1;
        QJsonObject saysThenCallsShell = callsShell;
        saysThenCallsShell.insert("reply", "Need approval.");
        QTest::newRow("text, then a tool call") << QJsonArray{saysThenCallsShell, slowAfterTool} << "tool" << false
                                                << QStringList{"user:", "assistant:", "tool:", "assistant:interrupted"} << 2;
        QTest::newRow("mid-text, notice dismissed while down") << QJsonArray{story} << "text" << true
                                                                << QStringList{"user:", "assistant:interrupted_dismissed"} << 1;
    }

    void aReplyCutByABackendCrashSurvivesTheRestart()
    {
        QFETCH(QJsonArray, turns);
        QFETCH(QString, cut);
        QFETCH(bool, dismissWhileDown);
        QFETCH(QStringList, stored);
        QFETCH(int, textBubbles);
        const QString threadID = QStringLiteral("crash-") + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));

        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", turns}}), qPrintable(error));
        QString shown;
        {
            PythonBackend backend;
            QVERIFY(startRestartingBackend(backend));
            QVERIFY(answerWith(backend, server));

            ChatViewModel model;
            WindowChatFollower follower(backend, model, threadID);
            QVERIFY(LiveChat::waitForStreamReader(PythonBackendEndpoint::of(&backend), threadID));
            QTRY_VERIFY_WITH_TIMEOUT(!model.isConnecting(), 15000);
            const auto toolShown = [&model] {
                return std::any_of(model.messages().cbegin(), model.messages().cend(),
                                   [](const ChatMessage& message) { return message.bubbleType == BubbleType::tool; });
            };
            QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("Tell me a long story"), [&] {
                return QTest::qWaitFor([&] {
                    if (model.sendButtonState() != QLatin1String("stop"))
                        return false;
                    if (cut == QLatin1String("asked"))
                        return !server.requests().isEmpty();
                    if (cut == QLatin1String("tool"))
                        return toolShown();
                    return LiveChat::lastAgent(model) && LiveChat::lastAgent(model)->text.size() > 40;
                }, 20000);
            }));

            // Killed outright: the backend keeps nothing of the reply's end.
            ::kill(pid_t(backend.processId()), SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(!backend.state().isReady(), 10000);
            QVERIFY(model.interruptedStripVisible());
            if (cut == QLatin1String("text"))
                shown = LiveChat::lastAgent(model)->text;
            if (dismissWhileDown) {
                model.dismissInterruptedReply();
                QVERIFY(!model.interruptedStripVisible());
            }

            // The supervisor restarts it; the chat hands over what it showed, stored once.
            QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(storedRowShapes(storedChatRows(backend, threadID)), stored, 20000);
            const QJsonArray rows = storedChatRows(backend, threadID);
            QCOMPARE(rows.last()[QStringLiteral("content")].toString(), shown);
            if (cut == QLatin1String("tool")) {
                const qsizetype toolRow = stored.indexOf(QStringLiteral("tool:"));
                QCOMPARE(QJsonDocument::fromJson(rows.at(toolRow)[QStringLiteral("content")].toString().toUtf8())["success"],
                         QJsonValue(false));
            }
            if (!shown.isEmpty())
                QCOMPARE(LiveChat::lastAgent(model)->text, shown);
            // The card of a call cut while it asked stays in the chat, ended, as it is stored.
            if (cut == QLatin1String("tool"))
                QVERIFY(toolShown());
            // Later loads of the conversation neither store it again nor show it twice.
            model.connect(PythonBackendEndpoint::of(&backend), threadID);
            QTRY_VERIFY_WITH_TIMEOUT(!model.isConnecting(), 15000);
            QVERIFY(!QTest::qWaitFor([&] { return storedChatRows(backend, threadID).size() != rows.size(); }, 1000));
            const auto agentBubbles = std::count_if(model.messages().cbegin(), model.messages().cend(),
                                                    [](const ChatMessage& message) { return message.bubbleType == BubbleType::agent; });
            QCOMPARE(agentBubbles, textBubbles);
            QCOMPARE(toolShown(), cut == QLatin1String("tool"));
            model.disconnect();
            backend.stop();
        }

        // The whole app started again on the same home: the reply is there, marked cut off.
        PythonBackend backend;
        QVERIFY(startRestartingBackend(backend));
        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, *PythonBackendEndpoint::of(&backend), threadID));
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty(), 10000);
        QCOMPARE(model.messages().first().text, QStringLiteral("Tell me a long story"));
        if (!shown.isEmpty())
            QCOMPARE(LiveChat::lastAgent(model)->text, shown);
        if (cut == QLatin1String("tool")) {
            const ChatMessage& card = model.messages().at(model.messages().size() - 2);
            QCOMPARE(card.bubbleType, BubbleType::tool);
            QCOMPARE(card.toolSuccess, std::optional<bool>(false));
            QVERIFY(model.messages().last().isCutOffReply());
        }
        QTRY_COMPARE_WITH_TIMEOUT(model.interruptedStripVisible(), !dismissWhileDown, 10000);
        model.disconnect();
        backend.stop();
    }
};

KAVO_TEST(TestChatReplyBackendCrash)
#include "TestChatReplyBackendCrash.moc"
