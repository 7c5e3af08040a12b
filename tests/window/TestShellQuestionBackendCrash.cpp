#include "activity/ActivityItem.h"
#include "activity/ActivityViewModel.h"
#include "app/PythonBackend.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatViewModel.h"
#include "support/BackendCrashes.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationListLoader.h"
#include "window/ConversationNavigator.h"
#include "window/ReadyBootstrap.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

// The main window over the real stand-in and its supervisor, the backend killed outright while a
// turn waits on a shell question or runs the command just allowed: after the restart the turn is
// still in its conversation, marked interrupted with its retry, the question's wait is gone from
// Activity, and the notice of the recovery is in that conversation.
class TestShellQuestionBackendCrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
    }

    void cleanupTestCase() { ContentViewStandin::finishClass(); }

    void aTurnOnAShellQuestionSurvivesABackendCrash_data()
    {
        QTest::addColumn<bool>("allowFirst");
        QTest::addColumn<bool>("lookAway");
        QTest::newRow("killed while the question is open") << false << false;
        QTest::newRow("killed while the allowed command runs") << true << false;
        QTest::newRow("killed while the question is open behind another conversation") << false << true;
        QTest::newRow("killed while the allowed command runs behind another conversation") << true << true;
    }

    void aTurnOnAShellQuestionSurvivesABackendCrash()
    {
        QFETCH(bool, allowFirst);
        QFETCH(bool, lookAway);
        const QJsonObject shell{{"name", "shell"}, {"id", "call_shell"}, {"arguments", QJsonObject{{"command", "sleep 3"}}}};
        const QJsonArray turns{QJsonObject{{"match", ""}, {"tool_calls", QJsonArray{shell}}},
                               QJsonObject{{"match", ""}, {"after_tool", true}, {"reply", "Done."}}};
        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", turns}}), qPrintable(error));

        PythonBackend backend;
        QVERIFY(startRestartingBackend(backend));
        ContentViewStandin::fetch(backend, "POST", "onboarding/complete");
        QVERIFY(answerWith(backend, server));

        ContentViewStandin::MainWindow window(&backend, {1280, 820});
        ContentView* content = window.content();
        QVERIFY(QTest::qWaitFor([content] { return content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce(); },
                                15000));
        QTRY_VERIFY_WITH_TIMEOUT(!content->currentTabThreadID().isEmpty(), 10000);
        const QString thread = content->currentTabThreadID();
        ChatViewModel& chat = *content->chatViewModel();
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), thread, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isConnecting(), 15000);
        ShellConfirmPoller& poller = *content->shellPoller();
        ActivityViewModel& activity = *content->activityViewModel();

        const QString question = QStringLiteral("Wait three seconds");
        QVERIFY(LiveChat::sendAndWait(chat, question, [&] {
            return QTest::qWaitFor([&] { return poller.pendingShellConfirm().has_value(); }, 20000);
        }));
        const auto waitingRow = [](const QList<ActivityItem>& items) {
            return std::any_of(items.cbegin(), items.cend(), [](const ActivityItem& item) {
                return item.summary.startsWith(QLatin1String("Waiting for approval"));
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(waitingRow(activity.activeItems()), 10000);
        if (allowFirst) {
            poller.respond(QStringLiteral("allow_once"));
            const auto running = [&activity] {
                return std::any_of(activity.activeItems().cbegin(), activity.activeItems().cend(),
                                   [](const ActivityItem& item) { return item.summary.startsWith(QLatin1String("Running command")); });
            };
            QTRY_VERIFY_WITH_TIMEOUT(running(), 10000);
        }
        // The newest tool card, after the newest question.
        const auto toolCard = [&chat]() -> std::optional<ChatMessage> {
            const QList<ChatMessage>& shown = chat.messages();
            const auto asked = std::find_if(shown.crbegin(), shown.crend(), [](const ChatMessage& message) { return message.isUser(); });
            const auto card = std::find_if(shown.crbegin(), asked, [](const ChatMessage& message) { return message.bubbleType == BubbleType::tool; });
            if (asked == shown.crend() || card == asked)
                return std::nullopt;
            return *card;
        };
        QTRY_VERIFY_WITH_TIMEOUT(toolCard(), 10000);
        QCOMPARE(chat.sendButtonState(), QStringLiteral("stop"));

        // The notice of the recovery lands in the conversation the backend died under.
        const auto notice = [&chat] {
            return std::any_of(chat.messages().cbegin(), chat.messages().cend(), [](const ChatMessage& message) {
                return message.bubbleType == BubbleType::system && message.text.contains(QLatin1String("recovered after crash"));
            });
        };
        if (lookAway) {
            QCoro::waitFor(content->createConversation());
            QTRY_VERIFY_WITH_TIMEOUT(content->currentTabThreadID() != thread, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), content->currentTabThreadID(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!chat.isConnecting(), 15000);
        }
        const auto systemEvents = [&backend] { return ContentViewStandin::fetch(backend, "GET", "system_event")["events"].toArray().size(); };
        const qsizetype eventsBefore = systemEvents();
        ::kill(pid_t(backend.processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!backend.state().isReady(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        if (lookAway) {
            // The notice has reached the window once a later event of the same stream has: it is
            // not the conversation in front's.
            QTRY_VERIFY_WITH_TIMEOUT(systemEvents() > eventsBefore, 10000);
            ContentViewStandin::fetch(backend, "POST", "system_event", {{"text", "Later news"}, {"source", "test"}});
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(chat.messages().cbegin(), chat.messages().cend(),
                                                 [](const ChatMessage& message) { return message.text.contains(u"Later news"); }),
                                     10000);
            QVERIFY(!notice());
            QVERIFY(!chat.interruptedStripVisible());
            content->navigator()->startOpenConversation(thread, std::nullopt);
            QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), thread, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(notice(), 15000);
        QCOMPARE(chat.currentThreadID(), thread);
        // The turn is there as it was shown, marked interrupted, with its retry.
        QTRY_VERIFY_WITH_TIMEOUT(chat.interruptedStripVisible(), 10000);
        const auto asked = std::find_if(chat.messages().crbegin(), chat.messages().crend(),
                                        [](const ChatMessage& message) { return message.isUser(); });
        QVERIFY(asked != chat.messages().crend());
        QCOMPARE(asked->text, question);
        QVERIFY(toolCard());
        QCOMPARE(toolCard()->toolSuccess, std::optional<bool>(false));
        const auto storedTurn = [&] {
            const QStringList shapes = storedRowShapes(storedChatRows(backend, thread));
            return shapes.mid(shapes.lastIndexOf(QStringLiteral("user:")));
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedTurn(), (QStringList{"user:", "tool:", "assistant:interrupted"}), 15000);
        // Activity no longer says the question waits.
        QTRY_VERIFY_WITH_TIMEOUT(!waitingRow(activity.activeItems()), 10000);
        const auto approvalEntry = std::find_if(activity.recentItems().crbegin(), activity.recentItems().crend(),
                                                [](const ActivityItem& item) { return item.source == QLatin1String("approvals"); });
        QVERIFY(approvalEntry != activity.recentItems().crend());
        QVERIFY2(!approvalEntry->summary.startsWith(QLatin1String("Waiting for approval")), qPrintable(approvalEntry->summary));
        // Nothing of the question is left to answer.
        QTRY_VERIFY_WITH_TIMEOUT(!poller.hasPendingPrompt(), 10000);

        // As at the next start: a fresh chat reads the turn back with its card, marked interrupted.
        StaticBackendEndpoint restarted(*backend.baseURL(), backend.authToken());
        ChatViewModel later;
        QVERIFY(LiveChat::attach(later, restarted, thread));
        QTRY_VERIFY_WITH_TIMEOUT(later.interruptedStripVisible(), 10000);
        const auto turnShapes = [](const QList<ChatMessage>& messages) {
            QStringList shapes;
            for (const ChatMessage& message : messages) {
                // The notice of the recovery is news of that moment, not part of the turn; the cut
                // mark a load shows under the card is the strip's while the strip shows.
                if (message.bubbleType != BubbleType::system && !(message.isCutOffReply() && message.text.isEmpty()))
                    shapes << QStringLiteral("%1:%2:%3").arg(int(message.bubbleType)).arg(message.text,
                                                                                          message.toolSuccess == false ? "failed" : "");
            }
            return shapes;
        };
        QTRY_COMPARE_WITH_TIMEOUT(turnShapes(later.messages()), turnShapes(chat.messages()), 10000);
        QVERIFY(later.messages().last().isCutOffReply());
        later.disconnect();

        chat.disconnect();
        backend.stop();
    }
};

KAVO_TEST(TestShellQuestionBackendCrash)
#include "TestShellQuestionBackendCrash.moc"
