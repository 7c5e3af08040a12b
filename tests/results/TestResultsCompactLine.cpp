#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleResultsChip.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString kCompactLineProject = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");

ChatMessage compactLineCommitTool(bool deduped = false)
{
    ChatMessage tool(QStringLiteral("{\"ok\": true, \"deduped\": %1, \"project\": {\"id\": \"%2\", \"title\": \"Q3 plan\"}, "
                                    "\"revision\": {\"number\": 4}}")
                         .arg(deduped ? QStringLiteral("true") : QStringLiteral("false"), kCompactLineProject),
                     false, BubbleType::tool);
    tool.toolName = QStringLiteral("commit_results_deliverable");
    tool.toolSuccess = true;
    return tool;
}

ChatMessage compactLineReply(const QString& text, bool streaming = false)
{
    ChatMessage reply(text, false, BubbleType::agent);
    reply.isStreaming = streaming;
    return reply;
}

// The chat screen as the main window shows it, with the window's Results hook installed.
struct CompactLineScreen
{
    CompactLineScreen() : view(new ChatView(&endpoint, QStringLiteral("compact-thread"), &model, &state, &window))
    {
        ChatMessageList::setResultsCompactSummaryBuilder(&ResultsCommitToolSummary::forAgentReplyAt);
        view->onOpenResultsProject = [this](const QString& projectID) { opened << projectID; };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(760, 520);
    }

    // The bubble of the message, once the transcript has laid it out.
    MessageBubble* bubble(const QUuid& id) const
    {
        view->messageList()->reloadNow();
        MessageBubbleRow* row = view->messageList()->messageRow(id);
        auto* content = row ? qobject_cast<ChatTranscriptRowContent*>(row->content()) : nullptr;
        return content ? content->bubble() : nullptr;
    }

    StaticBackendEndpoint endpoint;
    ChatViewModel model;
    AppState state;
    QWidget window;
    ChatView* view;
    QStringList opened;
};

} // namespace

// The compact Results line under an agent reply whose turn saved a deliverable: which replies
// get one, and the line as the transcript shows it.
class TestResultsCompactLine : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { ChatMessageList::setResultsCompactSummaryBuilder({}); }

    void replyAtPositionMatchesTheLookup_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<bool>("summarised");
        const ChatMessage user(QStringLiteral("Write the plan"), true, BubbleType::user);
        const ChatMessage done = compactLineReply(QStringLiteral("Saved the plan."));
        QTest::newRow("commit then reply") << QList<ChatMessage>{user, compactLineCommitTool(), done} << true;
        QTest::newRow("deduped commit") << QList<ChatMessage>{user, compactLineCommitTool(true), done} << false;
        QTest::newRow("no commit in the turn") << QList<ChatMessage>{compactLineCommitTool(), user, done} << false;
        QTest::newRow("still streaming")
            << QList<ChatMessage>{user, compactLineCommitTool(), compactLineReply(QStringLiteral("Saving"), true)} << false;
        QTest::newRow("reply carries its own fence")
            << QList<ChatMessage>{user, compactLineCommitTool(),
                                  compactLineReply(QStringLiteral("Here:\n```html\n<p>plan</p>\n```"))}
            << false;
        ChatMessage failed = compactLineCommitTool();
        failed.toolSuccess = false;
        QTest::newRow("failed commit") << QList<ChatMessage>{user, failed, done} << false;
    }

    void replyAtPositionMatchesTheLookup()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(bool, summarised);
        const std::optional<ResultsCommitToolSummary> byPosition =
            ResultsCommitToolSummary::forAgentReplyAt(messages, messages.size() - 1);
        QCOMPARE(byPosition.has_value(), summarised);
        QCOMPARE(byPosition, ResultsCommitToolSummary::forAgentReply(messages.last(), messages));
        QVERIFY(!ResultsCommitToolSummary::forAgentReplyAt(messages, messages.size()));
        QVERIFY(!ResultsCommitToolSummary::forAgentReplyAt(messages, -1));
        if (summarised) {
            QCOMPARE(byPosition->title, QStringLiteral("Q3 plan"));
            QCOMPARE(byPosition->projectID, std::optional<QString>(kCompactLineProject));
        }
    }

    void transcriptShowsTheLineOnceTheReplyEnds()
    {
        CompactLineScreen screen;
        const ChatMessage user(QStringLiteral("Write the Q3 plan"), true, BubbleType::user);
        ChatMessage reply = compactLineReply(QString(), true);
        screen.model.setMessages({user, compactLineCommitTool(), reply});
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));

        // While the reply streams it has no line.
        MessageBubble* bubble = screen.bubble(reply.id());
        QVERIFY(bubble);
        QVERIFY(!bubble->fields().resultsCompactSummary);
        QVERIFY(!bubble->findChild<MessageBubbleResultsChip*>());

        reply.text = QStringLiteral("I saved the plan to Results.");
        reply.isStreaming = false;
        screen.model.setMessages({user, compactLineCommitTool(), reply});
        QTRY_VERIFY((bubble = screen.bubble(reply.id())) && bubble->findChild<MessageBubbleResultsChip*>());
        auto* chip = bubble->findChild<MessageBubbleResultsChip*>();
        QCOMPARE(bubble->fields().resultsCompactSummary->title, QStringLiteral("Q3 plan"));
        bool heading = false;
        for (QLabel* label : chip->findChildren<QLabel*>())
            heading = heading || label->text() == QStringLiteral("Results updated");
        QVERIFY(heading);
        QVERIFY(chip->isVisible());
        QVERIFY(chip->height() > 20);

        // "Open in Results" asks the window to open the project.
        QPushButton* open = nullptr;
        for (QPushButton* button : chip->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Open in Results"))
                open = button;
        }
        QVERIFY(open);
        open->click();
        QCOMPARE(screen.opened, QStringList{kCompactLineProject});

        // A later turn without a commit leaves its own reply plain.
        const ChatMessage next(QStringLiteral("Thanks"), true, BubbleType::user);
        const ChatMessage plain = compactLineReply(QStringLiteral("You're welcome."));
        screen.model.setMessages({user, compactLineCommitTool(), reply, next, plain});
        MessageBubble* plainBubble = screen.bubble(plain.id());
        QVERIFY(plainBubble);
        QVERIFY(!plainBubble->fields().resultsCompactSummary);
        QVERIFY(screen.bubble(reply.id())->fields().resultsCompactSummary);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        CompactLineScreen screen;
        const ChatMessage user(QStringLiteral("Draft the Q3 plan and keep it in Results"), true, BubbleType::user);
        const ChatMessage reply = compactLineReply(QStringLiteral("The **Q3 plan** is saved: revenue targets, hiring and "
                                                                  "the launch calendar."));
        screen.model.setMessages({user, compactLineCommitTool(), reply});
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QTRY_VERIFY(screen.bubble(reply.id()) && screen.bubble(reply.id())->findChild<MessageBubbleResultsChip*>());
        QTest::qWait(200);
        QVERIFY(screen.window.grab().save(shotPath(QStringLiteral("results-compact-line-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsCompactLine)
#include "TestResultsCompactLine.moc"
