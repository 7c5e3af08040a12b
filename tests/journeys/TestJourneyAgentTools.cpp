#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/bubbles/ActiveToolFace.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleResultsChip.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/engine/MessageTimeText.h"
#include "design/FailureShake.h"
#include "activity/ActivityFeedRow.h"
#include "journeys/JourneyHarness.h"
#include "results/ResultsChatPane.h"
#include "results/ResultsRenderView.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanRollingCount.h"
#include "kanban/KanbanViewModel.h"
#include "app/PythonBackend.h"
#include "support/AllowShellCommands.h"
#include "window/KavoApp.h"
#include "window/MissionControlOverlay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}};
}

// A model that answers `match` with one tool call, then, given its result, with `answer`.
QJsonArray callingTurns(const QString& match, const QJsonObject& call, const QJsonObject& answer)
{
    QJsonObject first{{QStringLiteral("match"), match}, {QStringLiteral("once"), true},
                      {QStringLiteral("tool_calls"), QJsonArray{call}}};
    QJsonObject second = answer;
    second.insert(QStringLiteral("match"), match);
    second.insert(QStringLiteral("after_tool"), true);
    return {first, second};
}

} // namespace

// The agent acting through the model's own tool calls, in the real window: a task the model files
// shows on the board and moves lanes as its worker runs; a shell command the model asks for waits
// for the user's approval, runs once allowed and its output reaches the tool panel and the model;
// a refused one tells the model so, and one allowed after shell commands were turned off does not
// run; a reply that carries a deliverable lands in Results, and so does one the model saves through
// its own tool, while saving it again unchanged says it was already there.
class TestJourneyAgentTools : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    // The text of the main window's messages, top to bottom.
    QString shownText() const { return m_journey->bubbleTexts().join(QLatin1Char('\n')); }

    static KanbanBoardView* board() { return JourneyHarness::visible<KanbanBoardView>().value(0); }

    // The lane of the board that shows a card titled `title` whole, empty when none does.
    static QString laneOf(const QString& title)
    {
        KanbanBoardView* shown = board();
        if (!shown)
            return QString();
        for (KanbanColumn* column : JourneyHarness::visible<KanbanColumn>(shown)) {
            for (const QString& id : column->cardOrder()) {
                // Counted only once a person can see the whole card and the lane's settled count.
                const KanbanRollingCount* count = column->findChild<KanbanRollingCount*>();
                if (KanbanCard* card = column->card(id); card && card->task().title == title
                    && JourneyHarness::isShownWhole(card) && count && count->value() >= 1 && !count->isRolling())
                    return column->status();
            }
        }
        return QString();
    }

    // The approval's button `text`, once it shows whole and on top of the window.
    static void approvalButton(const QString& text, QAbstractButton*& found)
    {
        const auto whole = [&found, &text] {
            found = nullptr;
            auto* sheet = JourneyHarness::visible<ShellCommandApprovalSheet>().value(0);
            QAbstractButton* button = sheet ? JourneyHarness::button(text, sheet) : nullptr;
            // Whole and on top: what lies under its centre is the button itself.
            QWidget* under = button ? QApplication::widgetAt(button->mapToGlobal(button->rect().center())) : nullptr;
            if (button && JourneyHarness::isShownWhole(button) && (under == button || button->isAncestorOf(under)))
                found = button;
            return found != nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(QStringLiteral("no whole \"%1\" in an approval:\n").arg(text)
                                                     + JourneyHarness::describeWindows()), 15000);
    }

    // The text a panel shows: its labels and text views.
    static QString textIn(QWidget* root)
    {
        QStringList texts;
        for (QLabel* label : JourneyHarness::visible<QLabel>(root))
            texts << label->text();
        for (VerbSheenText* line : JourneyHarness::visible<VerbSheenText>(root))
            texts << line->text();
        for (QTextEdit* view : JourneyHarness::visible<QTextEdit>(root))
            texts << view->toPlainText();
        for (QPlainTextEdit* view : JourneyHarness::visible<QPlainTextEdit>(root))
            texts << view->toPlainText();
        return texts.join(QLatin1Char('\n'));
    }

    // The summaries an activity feed shows.
    static QString activityText(QWidget* root)
    {
        QStringList rows;
        for (ActivityFeedRowLine* line : JourneyHarness::visible<ActivityFeedRowLine>(root))
            rows << line->summaryText();
        return rows.join(QStringLiteral(" | "));
    }

    // What the Results workspace's open result shows.
    static QString resultsText()
    {
        QStringList texts;
        for (ResultsRenderView* view : JourneyHarness::visible<ResultsRenderView>())
            texts << textIn(view);
        return texts.join(QLatin1Char('\n'));
    }

    // The newest, lowest tool panel of the main window.
    ToolWorkPanelView* newestPanel() const
    {
        ToolWorkPanelView* panel = nullptr;
        for (ToolWorkPanelView* candidate : JourneyHarness::visible<ToolWorkPanelView>(m_journey->mainWindow())) {
            if (!panel || candidate->mapToGlobal(QPoint(0, 0)).y() > panel->mapToGlobal(QPoint(0, 0)).y())
                panel = candidate;
        }
        return panel;
    }

    // Chooses the workspace `label` in the mode rail.
    static void openWorkspace(const QString& label)
    {
        QAbstractButton* entry = nullptr;
        QTRY_VERIFY2((entry = JourneyHarness::namedButton(label)), qPrintable(QStringLiteral("no rail entry ") + label));
        JourneyHarness::click(entry);
    }

    void setScript()
    {
        QJsonArray turns;
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("back up my notes"),
                 toolCall(QStringLiteral("call_task"), QStringLiteral("kanban_create_task"),
                          {{QStringLiteral("title"), QStringLiteral("Back up my notes")}}),
                 {{QStringLiteral("reply"), QStringLiteral("It is on the board.")}}))
            turns << turn;
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("list my notes"),
                 toolCall(QStringLiteral("call_ls"), QStringLiteral("shell"), {{QStringLiteral("command"), QStringLiteral("ls notes")}}),
                 {{QStringLiteral("reply"), QStringLiteral("Your notes:")}, {QStringLiteral("quote_tool_results"), true}}))
            turns << turn;
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("tidy my notes"),
                 toolCall(QStringLiteral("call_rm"), QStringLiteral("shell"),
                          {{QStringLiteral("command"), QStringLiteral("touch notes/made-by-the-model")}}),
                 {{QStringLiteral("reply"), QStringLiteral("Understood, nothing was changed:")},
                  {QStringLiteral("quote_tool_results"), true}}))
            turns << turn;
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("count my notes"),
                 toolCall(QStringLiteral("call_wc"), QStringLiteral("shell"), {{QStringLiteral("command"), QStringLiteral("ls -1 notes")}}),
                 {{QStringLiteral("reply"), QStringLiteral("Counted:")}, {QStringLiteral("quote_tool_results"), true}})) {
            QJsonObject delayed = turn.toObject();
            if (!delayed.contains(QStringLiteral("after_tool")))
                delayed.insert(QStringLiteral("first_token_delay"), 1.5); // time to open the board meanwhile
            turns << delayed;
        }
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("clear my notes"),
                 toolCall(QStringLiteral("call_off"), QStringLiteral("shell"),
                          {{QStringLiteral("command"), QStringLiteral("touch notes/made-after-shell-went-off")}}),
                 {{QStringLiteral("reply"), QStringLiteral("Nothing was run:")}, {QStringLiteral("quote_tool_results"), true}}))
            turns << turn;
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("save the report again"),
                 toolCall(QStringLiteral("call_again"), QStringLiteral("commit_results_deliverable"),
                          {{QStringLiteral("title"), QStringLiteral("Weekly report")},
                           {QStringLiteral("content_type"), QStringLiteral("markdown")},
                           {QStringLiteral("content"), QStringLiteral("# Weekly report\n\n- Notes backed up\n"
                                                                      "- Groceries listed\n- Groceries bought\n")}}),
                 {{QStringLiteral("reply"), QStringLiteral("It was there already.")}}))
            turns << turn;
        turns << QJsonObject{{QStringLiteral("match"), QStringLiteral("weekly report")},
                             {QStringLiteral("reply"), QStringLiteral("Here it is.\n\n```markdown\n# Weekly report\n\n"
                                                                      "- Notes backed up\n- Groceries listed\n```\n")}};
        for (const QJsonValue& turn : callingTurns(
                 QStringLiteral("groceries to the report"),
                 toolCall(QStringLiteral("call_save"), QStringLiteral("commit_results_deliverable"),
                          {{QStringLiteral("title"), QStringLiteral("Weekly report")},
                           {QStringLiteral("content_type"), QStringLiteral("markdown")},
                           {QStringLiteral("content"), QStringLiteral("# Weekly report\n\n- Notes backed up\n"
                                                                      "- Groceries listed\n- Groceries bought\n")}}),
                 {{QStringLiteral("reply"), QStringLiteral("I added them to the report.")}}))
            turns << turn;
        m_journey->modelServer().setScript({{QStringLiteral("turns"), turns}});
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyAgentTools"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        setScript();
        PythonBackend* backend = m_journey->app()->backend();
        QVERIFY(allowShellCommands(*backend->baseURL(), backend->authToken()));
        QDir(QDir::homePath()).mkpath(QStringLiteral("notes"));
        QFile note(QDir::homePath() + QStringLiteral("/notes/groceries.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("milk\n");
    }

    void modelFilesATaskThatMovesOnTheBoard()
    {
        // The worker waits until let go, so the card is seen in each lane.
        QCOMPARE(m_journey->backendRequest(QStringLiteral("POST"), QStringLiteral("test/kanban/worker_mode"),
                                           {{QStringLiteral("mode"), QStringLiteral("hold")}})
                     .value(QStringLiteral("ok")),
                 QJsonValue(true));
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("create a task to back up my notes")));
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("It is on the board.")), qPrintable(shownText()), 15000);
        m_journey->snap("task-filed");
        QTRY_VERIFY(JourneyHarness::find<QAbstractButton>(QStringLiteral("kanbanBoard")));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::find<QAbstractButton>(QStringLiteral("kanbanBoard"))));
        QTRY_VERIFY_WITH_TIMEOUT(board(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(laneOf(QStringLiteral("Back up my notes")) == QLatin1String("in_progress"),
                                  qPrintable(QStringLiteral("lane: ") + laneOf(QStringLiteral("Back up my notes"))), 15000);
        m_journey->snap("task-in-progress");
        QCOMPARE(m_journey->backendRequest(QStringLiteral("POST"), QStringLiteral("test/kanban/worker_mode"),
                                           {{QStringLiteral("mode"), QStringLiteral("normal")}})
                     .value(QStringLiteral("ok")),
                 QJsonValue(true));
        QTRY_VERIFY2_WITH_TIMEOUT(laneOf(QStringLiteral("Back up my notes")) == QLatin1String("done"),
                                  qPrintable(QStringLiteral("lane: ") + laneOf(QStringLiteral("Back up my notes"))), 15000);
        JOURNEY_STEP(*m_journey, "task-done");
        QTRY_VERIFY(JourneyHarness::button(QStringLiteral("Back to Chat")));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Back to Chat"))));
        QTRY_VERIFY(!board());
    }

    void approvedCommandRunsAndItsOutputReachesTheModel()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("list my notes")));
        QAbstractButton* allow = nullptr;
        JOURNEY_DO(approvalButton(QStringLiteral("Allow Once"), allow));
        QVERIFY(JourneyHarness::showing(QStringLiteral("ls notes"), allow->window()));
        m_journey->snap("approval");
        JOURNEY_DO(JourneyHarness::click(allow));
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("groceries.txt")), qPrintable(shownText()), 15000);
        // The model was given the command's output.
        const QJsonArray requests = m_journey->modelServer().requests();
        const QJsonArray messages = requests.last()[QStringLiteral("body")][QStringLiteral("messages")].toArray();
        QCOMPARE(messages.last()[QStringLiteral("role")].toString(), QStringLiteral("tool"));
        QVERIFY2(messages.last()[QStringLiteral("content")].toString().contains(QStringLiteral("groceries.txt")),
                 qPrintable(messages.last()[QStringLiteral("content")].toString()));
        // The command's panel opens on its output.
        ToolWorkPanelView* panel = nullptr;
        for (ToolWorkPanelView* candidate : JourneyHarness::visible<ToolWorkPanelView>(m_journey->mainWindow())) {
            if (!panel || candidate->mapToGlobal(QPoint(0, 0)).y() > panel->mapToGlobal(QPoint(0, 0)).y())
                panel = candidate; // the newest, lowest one
        }
        QVERIFY2(panel, "no tool panel for the command");
        QTRY_VERIFY(JourneyHarness::showing(QStringLiteral("Show output"), panel));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::showing(QStringLiteral("Show output"), panel)->parentWidget()->parentWidget()));
        QTRY_VERIFY2_WITH_TIMEOUT(textIn(panel).contains(QStringLiteral("groceries.txt")), qPrintable(textIn(panel)), 5000);
        // The reply below the command was stamped here, the messages above it by the backend:
        // every time under them reads the same way, in the user's short format.
        QStringList times;
        for (MessageBubble* bubble : JourneyHarness::visible<MessageBubble>(m_journey->mainWindow())) {
            if (bubble->timeLabel() && bubble->timeLabel()->isVisible())
                times << bubble->timeLabel()->text();
        }
        QVERIFY2(times.size() >= 3, qPrintable(times.join(QStringLiteral(" | "))));
        for (const QString& time : std::as_const(times))
            QCOMPARE(time, shownMessageTime(time));
        JOURNEY_STEP(*m_journey, "command-output");
    }

    void deniedCommandTellsTheModel()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("tidy my notes")));
        QAbstractButton* deny = nullptr;
        JOURNEY_DO(approvalButton(QStringLiteral("Deny"), deny));
        JOURNEY_DO(JourneyHarness::click(deny));
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("denied by the user")), qPrintable(shownText()), 15000);
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/notes/made-by-the-model")));
        // The refused command's card says it was declined, not that it failed.
        const auto cardsRead = [] {
            QStringList read;
            for (ActiveToolFace* face : JourneyHarness::visible<ActiveToolFace>())
                read << face->accessibleName();
            return read;
        };
        QTRY_VERIFY2(cardsRead().contains(QStringLiteral("Shell command, Declined")), qPrintable(cardsRead().join(QLatin1Char('|'))));
        JOURNEY_STEP(*m_journey, "command-denied");
    }

    void approvalAskedWhileTheBoardIsOpenShowsAboveIt()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("count my notes")));
        QTRY_VERIFY(JourneyHarness::find<QAbstractButton>(QStringLiteral("kanbanBoard")));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::find<QAbstractButton>(QStringLiteral("kanbanBoard"))));
        QTRY_VERIFY_WITH_TIMEOUT(board(), 10000);
        QAbstractButton* allow = nullptr;
        JOURNEY_DO(approvalButton(QStringLiteral("Allow Once"), allow));
        m_journey->snap("approval-over-board");
        JOURNEY_DO(JourneyHarness::click(allow));
        QTRY_VERIFY(JourneyHarness::button(QStringLiteral("Back to Chat")));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Back to Chat"))));
        QTRY_VERIFY(!board());
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("Counted:")), qPrintable(shownText()), 15000);
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(m_journey->mainWindow()));
        JOURNEY_STEP(*m_journey, "approved-over-board");
    }

    // The user turns shell commands off while the question is open, then allows it: nothing runs.
    void commandAllowedAfterShellWentOffDoesNotRun()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("clear my notes")));
        QAbstractButton* allow = nullptr;
        JOURNEY_DO(approvalButton(QStringLiteral("Allow Once"), allow));
        m_journey->backendRequest(QStringLiteral("POST"), QStringLiteral("preferences"),
                                  {{QStringLiteral("allow_shell_execute"), false}});
        JOURNEY_DO(JourneyHarness::click(allow));
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("Shell commands are turned off; the command was not run.")),
                                  qPrintable(shownText()), 15000);
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/notes/made-after-shell-went-off")));
        ToolWorkPanelView* panel = newestPanel();
        QVERIFY2(panel, "no tool panel for the command");
        QTRY_COMPARE(panel->face()->iconSymbol(), QStringLiteral("xmark.circle.fill"));
        JOURNEY_STEP(*m_journey, "command-allowed-after-shell-went-off");
        PythonBackend* backend = m_journey->app()->backend();
        QVERIFY(allowShellCommands(*backend->baseURL(), backend->authToken()));
    }

    void resultsWithNothingOpen()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Results")));
        ResultsChatPane* pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pane = JourneyHarness::visible<ResultsChatPane>().value(0)), 10000);
        // With no result open, the pane asks on the conversation the workspace follows: the tab's.
        QTRY_VERIFY_WITH_TIMEOUT(pane->boundKey(), 10000);
        const auto paneText = [pane] {
            QStringList texts;
            for (MessageBubble* bubble : pane->chatView()->bubbles()) {
                for (QTextBrowser* text : bubble->findChildren<QTextBrowser*>())
                    texts << text->toPlainText();
            }
            return texts.join(QLatin1Char('\n'));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(paneText().contains(QStringLiteral("Counted:")), qPrintable(paneText()), 15000);
        QCOMPARE(pane->chatView()->emptyPromptLabel()->text(),
                 QStringLiteral("Open a result to discuss it. Kavo can compare revisions and make changes."));
        JOURNEY_STEP(*m_journey, "results-empty");
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
    }

    void deliverableLandsInResults()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("write the weekly report")));
        // The whole reply, report and all, as a person waits for it.
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("Groceries listed")), qPrintable(shownText()), 15000);
        const auto replying = [this] {
            for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(m_journey->mainWindow())) {
                if (button->toolTip() == QLatin1String("Stop"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!replying(), 15000);
        JOURNEY_DO(openWorkspace(QStringLiteral("Results")));
        // The saved report is listed and open, with its conversation beside it.
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Weekly report · Revision 1")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(resultsText().contains(QStringLiteral("Notes backed up")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::visible<ResultsChatPane>().value(0)->chatView()->bubbles().size() >= 2, 10000);
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(JourneyHarness::visible<ResultsChatPane>().value(0)));
        JOURNEY_STEP(*m_journey, "deliverable-in-results");
    }

    // The model saves the next revision itself: Results opens on it, and back in the chat the
    // reply's Results line opens it again.
    void deliverableSavedByTheModelOpensInResults()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("add the groceries to the report")));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Weekly report · Revision 2")), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(resultsText().contains(QStringLiteral("Groceries bought")), qPrintable(resultsText()), 15000);
        JOURNEY_STEP(*m_journey, "model-deliverable-in-results");
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::visible<ResultsRenderView>().isEmpty(), 10000);
        QPushButton* open = nullptr;
        const auto openShown = [this, &open] {
            open = nullptr;
            for (MessageBubbleResultsChip* chip : JourneyHarness::visible<MessageBubbleResultsChip>(m_journey->mainWindow())) {
                if (chip->heading()->text() == QLatin1String("Results updated") && chip->openButton()
                    && JourneyHarness::isShownWhole(chip->openButton()))
                    open = chip->openButton();
            }
            return open != nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(openShown(), qPrintable(shownText()), 15000);
        m_journey->snap("model-deliverable-line");
        JOURNEY_DO(JourneyHarness::click(open));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Weekly report · Revision 2")), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(resultsText().contains(QStringLiteral("Groceries bought")), qPrintable(resultsText()), 15000);
        JOURNEY_STEP(*m_journey, "model-deliverable-reopened");
    }

    // Saving the same report again saves nothing new, and its panel says so instead of a tick.
    void theSameDeliverableAgainSaysItWasAlreadyThere()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("save the report again")));
        QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QStringLiteral("It was there already.")), qPrintable(shownText()), 15000);
        ToolWorkPanelView* panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = newestPanel()) && panel->face()->titleText() == QLatin1String("Already in Results"),
                                 15000);
        QCOMPARE(panel->face()->iconSymbol(), QStringLiteral("info.circle.fill"));
        const QJsonObject latest = m_journey->backendRequest(
            QStringLiteral("GET"), QStringLiteral("results/projects"));
        QCOMPARE(latest[QStringLiteral("projects")].toArray().first()[QStringLiteral("latest_revision")].toInt(), 2);
        JOURNEY_STEP(*m_journey, "deliverable-already-in-results");
    }

    void missionControlShowsTheTaskAndTheDeliverable()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
        QAbstractButton* more = nullptr;
        // The menu opens on the press and runs its own loop: the choice is made from inside it, and
        // the toolbar it rebuilds takes the button away, so no release follows.
        auto* chooser = new QTimer(m_journey->mainWindow());
        chooser->setInterval(100);
        QObject::connect(chooser, &QTimer::timeout, chooser, [chooser] {
            for (QMenu* menu : JourneyHarness::visible<QMenu>()) {
                for (QAction* action : menu->actions()) {
                    if (action->text() == QLatin1String("Mission Control")) {
                        chooser->deleteLater();
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                        return;
                    }
                }
            }
        });
        chooser->start();
        MissionControlOverlay* overlay = nullptr;
        // A toolbar rebuilt under the press swallows it; a person presses again.
        for (int attempt = 0; attempt < 3 && !overlay; ++attempt) {
            QTRY_VERIFY((more = JourneyHarness::find<QAbstractButton>(QStringLiteral("moreMenu"))));
            QTest::mousePress(more, Qt::LeftButton, {}, more->rect().center());
            static_cast<void>(QTest::qWaitFor([&overlay] {
                return (overlay = JourneyHarness::find<MissionControlOverlay>(QStringLiteral("MissionControlOverlay")));
            }, 4000));
        }
        QVERIFY2(overlay, "Mission Control did not open from the More menu");
        QTRY_COMPARE_WITH_TIMEOUT(overlay->contentOpacity(), 1.0, 5000);
        // The activity tab lists the turns that filed the task and saved the report.
        QTRY_VERIFY2_WITH_TIMEOUT(activityText(overlay).contains(QStringLiteral("Saved to Results: Weekly report")),
                                  qPrintable(activityText(overlay)), 10000);
        m_journey->snap("mission-control-activity");
        QAbstractButton* kanban = nullptr;
        QTRY_VERIFY((kanban = JourneyHarness::find<QAbstractButton>(QStringLiteral("MissionControlTab_kanban"))));
        JOURNEY_DO(JourneyHarness::click(kanban));
        QTRY_VERIFY2_WITH_TIMEOUT(laneOf(QStringLiteral("Back up my notes")) == QLatin1String("done"),
                                  qPrintable(QStringLiteral("lane: ") + laneOf(QStringLiteral("Back up my notes"))), 10000);
        JOURNEY_STEP(*m_journey, "mission-control-kanban");
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::find(QStringLiteral("MissionControlBack"))));
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("MissionControlOverlay")));
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyAgentTools)
#include "TestJourneyAgentTools.moc"
