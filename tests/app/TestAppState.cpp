#include "app/AppCommands.h"
#include "app/AppState.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoroSignal>

using Flag = AppState::PresentationFlag;

class TestAppState : public QObject
{
    Q_OBJECT
private slots:
    void initialValues()
    {
        AppState state;
        QCOMPARE(state.selectedThreadID, QString());
        QVERIFY(state.conversations.isEmpty());
        QVERIFY(state.backend.isNull());
        QCOMPARE(state.bgAgentStatus, QStringLiteral("unknown"));
        QVERIFY(!state.currentScratchpadID);
        QVERIFY(!state.isLaunchComplete);
        QVERIFY(state.toolAdapterLastApplyWhenFinished);
        QVERIFY(!state.dashboardPresented() && !state.kanbanPresented() && !state.missionControlPresented());
        QVERIFY(!state.vaultLibrarySearchPending());
        QVERIFY(!state.pendingResultsDeliverable);
        QCOMPARE(state.activeSubagentCount(), 0);
        QCOMPARE(state.mlxStallReason(), QString());
        QVERIFY(!state.commands()->onCreateConversation && !state.commands()->onToggleKanban && !state.commands()->onOpenKanbanForConversation);
        QVERIFY(!state.toolAdapterPollTask.isRunning());
    }

    // Start flags (dashboard, kanban, mission control) → action → end flags.
    void overlays_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("end");
        QTest::newRow("kanban over mission control and dashboard") << "101" << "kanban" << "010";
        QTest::newRow("kanban again hides it, nothing else") << "010" << "kanban" << "000";
        QTest::newRow("mission control from nothing") << "000" << "mission" << "001";
        QTest::newRow("mission control over kanban") << "110" << "mission" << "001";
        QTest::newRow("hiding mission control keeps dashboard") << "101" << "mission" << "100";
        QTest::newRow("kanban closes dashboard") << "100" << "kanban" << "010";
    }

    void overlays()
    {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QString, end);
        AppState state;
        state.setDashboardPresented(start[0] == '1');
        state.setKanbanPresented(start[1] == '1');
        state.setMissionControlPresented(start[2] == '1');
        if (action == "kanban")
            state.toggleKanban();
        else
            state.toggleMissionControl();
        const QString flags = QString("%1%2%3")
                                  .arg(int(state.dashboardPresented()))
                                  .arg(int(state.kanbanPresented()))
                                  .arg(int(state.missionControlPresented()));
        QCOMPARE(flags, end);
    }

    void publishedFieldsNotifyOnlyOnChange()
    {
        AppState state;
        QSignalSpy kanban(&state, &AppState::kanbanPresentedChanged);
        QSignalSpy dashboard(&state, &AppState::dashboardPresentedChanged);
        state.toggleOverlay(Flag::Kanban, Flag::MissionControl);
        QCOMPARE(kanban.count(), 1);
        QCOMPARE(dashboard.count(), 0); // already false
        state.setKanbanPresented(true);
        QCOMPARE(kanban.count(), 1);
        QSignalSpy count(&state, &AppState::activeSubagentCountChanged);
        state.setActiveSubagentCount(2);
        state.setActiveSubagentCount(2);
        QCOMPARE(count.count(), 1);
    }

    void vaultLibrarySearch_data()
    {
        QTest::addColumn<QString>("noteID");
        QTest::addColumn<std::optional<QString>>("projectID");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("storedNote");
        QTest::addColumn<QString>("storedProject");
        QTest::newRow("blank note id changes nothing") << " \n\t " << std::optional<QString>("p1") << false << "" << "";
        QTest::newRow("no project id stores empty") << " n1\n" << std::optional<QString>() << true << "n1" << "";
        QTest::newRow("both trimmed") << "n2 " << std::optional<QString>("  p2\n") << true << "n2" << "p2";
    }

    void vaultLibrarySearch()
    {
        QFETCH(QString, noteID);
        QFETCH(std::optional<QString>, projectID);
        QFETCH(bool, stored);
        QFETCH(QString, storedNote);
        QFETCH(QString, storedProject);
        AppState state;
        QList<MainWorkspaceMode> modes;
        state.commands()->onSelectWorkspaceMode = [&](MainWorkspaceMode mode) { modes << mode; };
        state.requestVaultLibrarySearch(noteID, projectID);
        QCOMPARE(state.vaultLibrarySearchPending().has_value(), stored);
        if (stored) {
            QCOMPARE(state.vaultLibrarySearchPending()->noteID, storedNote);
            QCOMPARE(state.vaultLibrarySearchPending()->projectID, storedProject);
            QCOMPARE(modes, QList<MainWorkspaceMode>({MainWorkspaceMode::Vault}));
        } else {
            QVERIFY(modes.isEmpty());
        }
    }

    void vaultLibrarySearchWithoutWorkspaceCallbackStillRecords()
    {
        AppState state;
        state.requestVaultLibrarySearch("n", std::nullopt);
        QCOMPARE(state.vaultLibrarySearchPending(), std::optional(VaultLibrarySearchPending{"n", ""}));
    }

    void uninstalledCallbacksDoNothing()
    {
        AppState state;
        AppCommands::invoke(state.commands()->onToggleKanban);
        AppCommands::invoke(state.commands()->onSelectTabByIndex, 2);
        AppCommands::invoke(state.commands()->onShowLegalDocument, BundledLegalDocuments::Document::Eula);
        auto task = AppCommands::invokeAsync(state.commands()->onCreateConversation);
        QVERIFY(task.isReady());
    }

    void callbacksGetTheirArguments()
    {
        AppState state;
        QString choice;
        int tab = -1;
        std::optional<QString> secondArgument = QString("x");
        QString conversation;
        state.commands()->onShellConfirmationChoice = [&](const QString& c) { choice = c; };
        state.commands()->onSelectTabByIndex = [&](int index) { tab = index; };
        state.commands()->onOpenKanbanForConversation = [&](const QString& id, const std::optional<QString>& extra) {
            conversation = id;
            secondArgument = extra;
        };
        AppCommands::invoke(state.commands()->onShellConfirmationChoice, QStringLiteral("allow_once"));
        AppCommands::invoke(state.commands()->onSelectTabByIndex, 3 - 1);
        AppCommands::invoke(state.commands()->onOpenKanbanForConversation, QStringLiteral("t1"), std::optional<QString>());
        QCOMPARE(choice, QStringLiteral("allow_once"));
        QCOMPARE(tab, 2);
        QCOMPARE(conversation, QStringLiteral("t1"));
        QVERIFY(!secondArgument);
    }

    void reassigningDuringACallKeepsTheRunningCall()
    {
        AppState state;
        int calls = 0;
        state.commands()->onRenameTab = [&state, &calls, marker = std::make_shared<int>(7)] {
            state.commands()->onRenameTab = nullptr; // destroys the field's copy
            calls += *marker;            // the held copy keeps its captures alive
        };
        AppCommands::invoke(state.commands()->onRenameTab);
        QCOMPARE(calls, 7);
        QVERIFY(!state.commands()->onRenameTab);
    }

    void asyncCallbackIsAwaited()
    {
        AppState state;
        QTimer timer;
        timer.setSingleShot(true);
        bool finished = false;
        QString openedThread;
        state.commands()->onOpenConversation = [&](const Conversation& c) -> QCoro::Task<> {
            openedThread = c.threadID;
            timer.start(10);
            co_await qCoro(&timer, &QTimer::timeout);
            finished = true;
        };
        Conversation conversation{"t9", "Title", "2024-01-01T00:00:00Z"};
        bool returned = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await AppCommands::invokeAsync(state.commands()->onOpenConversation, conversation);
            returned = true;
        };
        auto task = run();
        state.commands()->onOpenConversation = nullptr;
        QVERIFY(!finished);
        QTRY_VERIFY(returned);
        QVERIFY(finished);
        QCOMPARE(openedThread, QStringLiteral("t9"));
    }

    void laterDeliverableReplacesHeldOne()
    {
        AppState state;
        DisplayWindowItem first;
        first.id = QUuid::createUuid();
        first.title = "first";
        DisplayWindowItem second = first;
        second.id = QUuid::createUuid();
        second.title = "second";
        state.holdResultsDeliverable({first, "t1", {true}});
        state.holdResultsDeliverable({second, "t2", {false}});
        const auto taken = state.takePendingResultsDeliverable();
        QVERIFY(taken);
        QCOMPARE(taken->item.title, QStringLiteral("second"));
        QCOMPARE(taken->threadID, QStringLiteral("t2"));
        QVERIFY(!state.pendingResultsDeliverable);
        QVERIFY(!state.takePendingResultsDeliverable());
    }
};

KAVO_TEST(TestAppState)
#include "TestAppState.moc"
