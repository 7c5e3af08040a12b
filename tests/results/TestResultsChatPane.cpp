#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/EmbeddedChatView.h"
#include "results/ResultsChatPane.h"
#include "results/ResultsSession.h"
#include "chat/transcript/AgentActivityRow.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace {

// A session showing an item of its bound conversation, as after a result arrived in it.
class ShowingResultsSession : public ResultsSession
{
public:
    void show(bool showing)
    {
        std::optional<DisplayWindowItem> item;
        if (showing) {
            item.emplace();
            item->id = QUuid::createUuid();
            item->title = QStringLiteral("Tide chart");
        }
        setCurrent(item);
    }
};

enum class MidReply { createPane, switchPaneIn, switchPaneAwayAndBack, reconnectPaneStream, paneStreamOpensLate, secondTurn, createPaneInSecondTurn };

} // namespace

// The Results workspace's chat pane against the real stand-in.
class TestResultsChatPane : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    bool post(const QString& path, const QByteArray& method, const QJsonObject& body)
    {
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, m_endpoint.get(), sharedLoopbackSession(), path, method, {}, body,
                                      std::chrono::seconds(10));
        });
        return reply && reply->isSuccess();
    }
    static QStringList transcript(const ChatViewModel& chat)
    {
        QStringList lines;
        for (const ChatMessage& message : chat.messages()) {
            if (message.isUser() || message.bubbleType == BubbleType::agent)
                lines.append((message.isUser() ? QStringLiteral("asked: ") : QStringLiteral("answered: ")) + message.text);
        }
        return lines;
    }
    static bool turnEnded(const ChatViewModel& chat)
    {
        const std::optional<ChatMessage> agent = LiveChat::lastAgent(chat);
        return chat.sendButtonState() == QLatin1String("send") && !chat.isThinking() && !chat.spinnerVisible()
            && !(agent && agent->isStreaming);
    }

private slots:
    void initTestCase()
    {
        // Replies long enough for the pane to act while one runs.
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.08");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void withNothingOpenItFollowsTheWorkspacesConversation()
    {
        ResultsSession session;
        session.bindThread(QStringLiteral("tab-conversation"), m_endpoint.get());
        ChatViewModel chat;
        ResultsChatPane pane(&session, &chat, m_endpoint.get());
        // No result is open: the pane asks on the conversation the Results workspace follows.
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), QStringLiteral("tab-conversation"), 15000);
        QCOMPARE(pane.boundKey(), std::optional<QString>("tab-conversation"));
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("this result"));
        QVERIFY(pane.chatView()->focusDictionaries().results->isEmpty());
        session.bindThread(QStringLiteral("next-conversation"), m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), QStringLiteral("next-conversation"), 15000);
        chat.disconnect();
    }

    // The pane's chat shares the conversation with the tab's; whatever the pane does while a reply
    // runs there, it leaves the working state with the tab and shows the reply under its question.
    void showsTheSharedTurnWhateverItDidMeanwhile_data()
    {
        QTest::addColumn<MidReply>("midReply");
        QTest::newRow("pane created") << MidReply::createPane;
        QTest::newRow("pane switches in") << MidReply::switchPaneIn;
        QTest::newRow("pane switches away and back") << MidReply::switchPaneAwayAndBack;
        QTest::newRow("pane's stream reconnects") << MidReply::reconnectPaneStream;
        QTest::newRow("pane's stream opens after the reply") << MidReply::paneStreamOpensLate;
        QTest::newRow("two turns in a row") << MidReply::secondTurn;
        QTest::newRow("pane created in the second turn") << MidReply::createPaneInSecondTurn;
    }
    void showsTheSharedTurnWhateverItDidMeanwhile()
    {
        QFETCH(MidReply, midReply);
        const QString thread = QStringLiteral("results-tab-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        ChatViewModel tab;
        QVERIFY(LiveChat::attach(tab, *m_endpoint, thread));
        ShowingResultsSession session;
        // Bound without loading what the conversation showed: the item below stays the one shown.
        session.bindThread(thread, static_cast<BackendEndpoint*>(nullptr));
        session.show(midReply != MidReply::switchPaneIn);
        ChatViewModel side;
        std::unique_ptr<ResultsChatPane> pane;
        const auto makePane = [&] { pane = std::make_unique<ResultsChatPane>(&session, &side, m_endpoint.get()); };
        const bool paneComesLate = midReply == MidReply::createPane || midReply == MidReply::paneStreamOpensLate
            || midReply == MidReply::createPaneInSecondTurn;
        if (!paneComesLate) {
            makePane();
            QTRY_COMPARE_WITH_TIMEOUT(side.currentThreadID(), thread, 15000);
            QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), thread));
            QTRY_VERIFY_WITH_TIMEOUT(!side.isConnecting() && !side.isTransitioning(), 15000);
        }
        if (midReply == MidReply::secondTurn || midReply == MidReply::createPaneInSecondTurn)
            QVERIFY(LiveChat::sendAndWaitTurn(tab, QStringLiteral("First of two")));

        const auto replying = [&] {
            const std::optional<ChatMessage> agent = LiveChat::lastAgent(tab);
            return tab.sendButtonState() == QLatin1String("stop") && agent && agent->isStreaming && !agent->text.isEmpty();
        };
        QVERIFY(LiveChat::sendAndWait(tab, QStringLiteral("When is high water?"),
                                      [&] { return QTest::qWaitFor(replying, 15000); }));
        switch (midReply) {
        case MidReply::createPane:
        case MidReply::createPaneInSecondTurn:
            makePane();
            break;
        case MidReply::paneStreamOpensLate:
            QVERIFY(post(QStringLiteral("test/slow"), "POST",
                         QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                     {QStringLiteral("path"), QStringLiteral("chat/stream")},
                                     {QStringLiteral("seconds"), 5},
                                     {QStringLiteral("times"), 1}}));
            makePane();
            break;
        case MidReply::switchPaneIn:
            session.show(true);
            break;
        case MidReply::switchPaneAwayAndBack:
            session.show(false);
            QCOMPARE(pane->boundKey(), std::optional<QString>(thread));
            session.show(true);
            break;
        case MidReply::reconnectPaneStream:
            side.reconnectStream(m_endpoint.get(), thread);
            break;
        case MidReply::secondTurn:
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(side.currentThreadID(), thread, 15000);
        QVERIFY(LiveChat::waitTurnOver(tab));
        const auto state = [&] {
            const std::optional<ChatMessage> agent = LiveChat::lastAgent(side);
            return QStringLiteral("%1 thinking=%2 streaming=%3 messages=%4 text=%5")
                .arg(side.sendButtonState())
                .arg(side.isThinking())
                .arg(agent && agent->isStreaming)
                .arg(side.messages().size())
                .arg(agent ? agent->text.left(80) : QStringLiteral("-"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(turnEnded(side), qPrintable(state()), 20000);
        QVERIFY(pane->chatView()->activityRow()->isHidden());
        // It shows the conversation as the tab does, the reply under its own question.
        QTRY_COMPARE_WITH_TIMEOUT(transcript(side), transcript(tab), 15000);
        QVERIFY(post(QStringLiteral("test/slow"), "DELETE", QJsonObject()));
        tab.disconnect();
        side.disconnect();
    }
};

KAVO_TEST(TestResultsChatPane)
#include "TestResultsChatPane.moc"
