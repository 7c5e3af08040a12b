#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/CommandSection.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "design/KavoLayout.h"
#include "design/RightPane.h"
#include "design/TopControlButtons.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/BackendStatusView.h"
#include "window/ContentView.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "support/AccessibleControls.h"
#include "window/MainWorkspaces.h"
#include "window/WindowLifecycle.h"
#include "window/WindowDialogs.h"
#include "window/ConversationTabRows.h"
#include "window/InlineApprovalCard.h"
#include "window/InlineStatusLine.h"
#include "window/InspectorSlide.h"
#include "window/MainToolbar.h"
#include "window/MainWindowLayoutHost.h"
#include "window/MainWorkspaceColumn.h"
#include "window/NewConversationButton.h"
#include "window/ShortModelName.h"
#include "window/WindowPaneWidths.h"
#include "window/WorkspaceInspectorPanes.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

const QString kLayoutTestFramesKey = QStringLiteral("NSSplitView Subview Frames KavoMainSplit");

void layoutTestClearDefaults()
{
    for (const QString& key : UserDefaults::standard().keys())
        UserDefaults::standard().remove(key);
}

} // namespace

// The main window's inspector, widths, layout values, toolbar label and inline status, on a
// window whose backend has not started.
class TestContentViewLayout : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        layoutTestClearDefaults();
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_content.reset();
        m_backend.reset();
    }

    void migratesTheStoredPane_data()
    {
        QTest::addColumn<QString>("stored");      // "-" for nothing
        QTest::addColumn<bool>("firstDone");
        QTest::addColumn<bool>("secondDone");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("secondAfter");
        QTest::addColumn<bool>("framesCleared");
        QTest::newRow("first start") << "-" << false << false << "classic" << int(RightPane::activity) << false << true;
        QTest::newRow("taskPlan") << "taskPlan" << false << false << "classic" << int(RightPane::activity) << false << true;
        QTest::newRow("kanban maps") << "kanban" << false << false << "classic" << int(RightPane::activity) << true << false;
        QTest::newRow("terminal kept") << "terminal" << false << false << "classic" << int(RightPane::terminal) << true
                                       << false;
        QTest::newRow("spurious none once") << "none" << true << false << "classic" << int(RightPane::activity) << true
                                            << true;
        QTest::newRow("none respected") << "none" << true << true << "classic" << int(RightPane::none) << true << false;
        QTest::newRow("second start keeps activity") << "activity" << true << false << "classic"
                                                     << int(RightPane::activity) << true << false;
        QTest::newRow("modern missing") << "-" << true << true << "modern" << int(RightPane::none) << true << false;
        QTest::newRow("classic missing") << "-" << true << true << "classic" << int(RightPane::activity) << true << false;
    }

    void migratesTheStoredPane()
    {
        QFETCH(QString, stored);
        QFETCH(bool, firstDone);
        QFETCH(bool, secondDone);
        QFETCH(QString, layout);
        QFETCH(int, expected);
        QFETCH(bool, secondAfter);
        QFETCH(bool, framesCleared);
        UserDefaults& defaults = UserDefaults::standard();
        if (stored != "-")
            defaults.setValue(RightPaneStorage::classicKey, stored);
        if (firstDone)
            defaults.setValue("kavo_right_pane_activity_default_v1", true);
        if (secondDone)
            defaults.setValue("kavo_right_pane_split_spurious_none_recover_v2", true);
        defaults.setValue(KavoLayoutStorage::key, layout);
        defaults.setValue(kLayoutTestFramesKey, "0,0,300,700");
        QCOMPARE(int(MainWindowFrame::migrateStoredRightPane(defaults)), expected);
        QVERIFY(defaults.boolValue("kavo_right_pane_activity_default_v1"));
        QCOMPARE(defaults.boolValue("kavo_right_pane_split_spurious_none_recover_v2"), secondAfter);
        QCOMPARE(!defaults.contains(kLayoutTestFramesKey), framesCleared);
        if (framesCleared)
            QCOMPARE(defaults.stringValue(RightPaneStorage::classicKey), QStringLiteral("activity"));
    }

    void readsStoredWidthsWithTheirClamps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("inspector 250") << "kavo_inspector_width" << 250.0 << 420.0;
        QTest::newRow("inspector 300") << "kavo_inspector_width" << 300.0 << 300.0;
        QTest::newRow("inspector 299.9") << "kavo_inspector_width" << 299.9 << 420.0;
        QTest::newRow("inspector 1500 unclamped") << "kavo_inspector_width" << 1500.0 << 1500.0;
        QTest::newRow("knowledge 900") << "kavo_knowledge_inspector_width_v1" << 900.0 << 760.0;
        QTest::newRow("knowledge 399") << "kavo_knowledge_inspector_width_v1" << 399.0 << 560.0;
        QTest::newRow("vault 400") << "kavo_vault_inspector_width_v1" << 400.0 << 400.0;
        QTest::newRow("sidebar 200") << "kavo_sidebar_column_width_v1" << 200.0 << 0.0;
        QTest::newRow("sidebar 252") << "kavo_sidebar_column_width_v1" << 252.0 << 252.0;
    }

    void readsStoredWidthsWithTheirClamps()
    {
        QFETCH(QString, key);
        QFETCH(double, stored);
        QFETCH(double, expected);
        UserDefaults::standard().setValue(key, stored);
        // Read when the view is made (the split later reports the widths it can give).
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
        const qreal widths[] = {m_content->frame()->paneWidths().rightPaneWidth(), m_content->frame()->paneWidths().knowledgeRightPaneWidth(),
                                m_content->frame()->paneWidths().vaultRightPaneWidth(), m_content->frame()->paneWidths().sidebarColumnWidth()};
        const int which = key.startsWith("kavo_inspector") ? 0 : key.contains("knowledge") ? 1 : key.contains("vault") ? 2 : 3;
        QCOMPARE(widths[which], expected);
    }

    void balancesChatAndInspector_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("1400") << 1400.0 << 573.0;
        QTest::newRow("screen 1000") << 1000.0 << 373.0;
        QTest::newRow("no screen 1100") << 1100.0 << 423.0;
        QTest::newRow("narrow") << 850.0 << 300.0;
        QTest::newRow("huge") << 4000.0 << 1200.0;
    }

    void balancesChatAndInspector()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, expected);
        QCOMPARE(WindowPaneWidths::balancedInspectorWidth(window), expected);
    }

    void theBalanceCommandNeedsChatMode()
    {
        showContent();
        m_content->frame()->setRightPane(RightPane::none);
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", "vault");
        const qreal before = m_content->frame()->paneWidths().rightPaneWidth();
        m_appState->commands()->onSplitScreen();
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Split Screen is available from Chat mode."));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::info);
        QCOMPARE(m_content->frame()->paneWidths().rightPaneWidth(), before);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::none);
        // In chat it sets a width and opens the activity pane.
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", "chat");
        m_appState->commands()->onSplitScreen();
        QCOMPARE(m_content->frame()->rightPane(), RightPane::activity);
        QCOMPARE(UserDefaults::standard().doubleValue("kavo_inspector_width"), m_content->frame()->paneWidths().rightPaneWidth());
    }

    void togglesTheInspector()
    {
        showContent();
        m_content->frame()->setRightPane(RightPane::none);
        QTRY_COMPARE_WITH_TIMEOUT(m_content->frame()->inspectorSlide()->closingPane(), RightPane::none, 10000);
        m_content->frame()->togglePane(RightPane::terminal);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::terminal);
        QVERIFY(m_content->frame()->inspectorSlide()->slidIn());
        QCOMPARE(UserDefaults::standard().stringValue(RightPaneStorage::classicKey), QStringLiteral("terminal"));
        // Another pane replaces it without a close; the same pane again closes.
        m_content->frame()->togglePane(RightPane::mesh);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::mesh);
        QCOMPARE(m_content->frame()->inspectorSlide()->closingPane(), RightPane::none);
        const QDateTime before = m_content->frame()->inspectorSlide()->closedAt();
        m_content->frame()->togglePane(RightPane::mesh);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::none);
        QVERIFY(!m_content->frame()->inspectorSlide()->slidIn());
        QCOMPARE(m_content->frame()->inspectorSlide()->closingPane(), RightPane::mesh);
        QVERIFY(m_content->frame()->inspectorSlide()->closedAt() >= before);
        // The closed pane lingers for the slide-out, then goes.
        QTRY_COMPARE_WITH_TIMEOUT(m_content->frame()->inspectorSlide()->closingPane(), RightPane::none, 10000);
    }

    void openingFromClosedReadsTheStoredWidth_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("250 keeps") << 250.0 << 420.0;
        QTest::newRow("1500 caps") << 1500.0 << 1200.0;
        QTest::newRow("640") << 640.0 << 640.0;
    }

    void openingFromClosedReadsTheStoredWidth()
    {
        QFETCH(double, stored);
        QFETCH(double, expected);
        showContent();
        m_content->frame()->setRightPane(RightPane::none);
        UserDefaults::standard().setValue("kavo_inspector_width", stored);
        m_content->frame()->togglePane(RightPane::activity);
        QCOMPARE(m_content->frame()->paneWidths().rightPaneWidth(), expected);
    }

    // A screen reader reads what it is told changed, as the desktop's bridge does at once: a layout
    // switched takes the floating panes down with their columns, and what they covered is read
    // safely as it goes.
    void switchingTheLayoutIsReadSafely_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("modern to classic") << QStringLiteral("modern") << QStringLiteral("classic");
        QTest::newRow("classic to modern") << QStringLiteral("classic") << QStringLiteral("modern");
    }
    void switchingTheLayoutIsReadSafely()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const bool wasActive = QAccessible::isActive();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() != QAccessible::ObjectReorder)
                return;
            QAccessibleInterface* element = event->accessibleInterface();
            for (int index = 0, count = element && element->isValid() ? element->childCount() : 0; index < count; ++index) {
                if (QAccessibleInterface* child = element->child(index))
                    child->text(QAccessible::Name);
            }
        });
        const auto restore = qScopeGuard([previous, wasActive] {
            QAccessible::installUpdateHandler(previous);
            QAccessible::setActive(wasActive);
        });
        QAccessible::setActive(true);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, from);
        showContent();
        // Narrow, so the inspector floats over the main column.
        m_content->resize(820, 600);
        m_content->frame()->setRightPane(RightPane::terminal);
        QTRY_VERIFY(m_content->frame()->mainWindowLayoutState().rightPaneVisible);
        QTest::qWait(50);
        AccessibleControls::forEachShown(m_content.get(), [](QAccessibleInterface* element) { element->childCount(); });

        UserDefaults::standard().setValue(KavoLayoutStorage::key, to);
        QTest::qWait(50);
        AccessibleControls::forEachShown(m_content.get(), [](QAccessibleInterface* element) { element->childCount(); });
        QVERIFY(m_content->isVisible());
    }

    void theModernLayoutSlidesTheInspectorIn()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        showContent();
        m_content->frame()->setRightPane(RightPane::none);
        m_content->frame()->setRightPane(RightPane::terminal);
        QVERIFY(!m_content->frame()->inspectorSlide()->slidIn());
        QVERIFY(!m_content->frame()->mainWindowLayoutState().rightPaneVisible);
        QTRY_VERIFY(m_content->frame()->inspectorSlide()->slidIn());
        QCOMPARE(UserDefaults::standard().stringValue(RightPaneStorage::modernKey), QStringLiteral("terminal"));
    }

    void escapeAndCollapseCloseTheRightPaneOfTheMode()
    {
        showContent();
        m_content->frame()->setRightPane(RightPane::activity);
        m_content->frame()->handleEscape();
        QCOMPARE(m_content->frame()->rightPane(), RightPane::none);
        // In the vault the vault's own pane hides; the chat inspector is left alone.
        m_content->frame()->setRightPane(RightPane::terminal);
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", "vault");
        QVERIFY(WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault));
        m_content->frame()->handleEscape();
        QVERIFY(!WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault));
        QCOMPARE(m_content->frame()->rightPane(), RightPane::terminal);
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", "knowledge");
        m_content->frame()->collapseRightPane();
        QVERIFY(!WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge));
        QCOMPARE(m_content->frame()->rightPane(), RightPane::terminal);
        // The activity toggle acts on the workspace's pane.
        m_content->frame()->togglePane(RightPane::activity);
        QVERIFY(WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge));
        QCOMPARE(WorkspaceInspectorPanes::kind(MainWorkspaceMode::Knowledge), QStringLiteral("activity"));
    }

    // Escape in a side pane that holds the keys hides it and hands them to the main column, in
    // every mode with a pane, never to the sidebar's first button.
    void escapeInAPaneHandsTheKeysToTheMainColumn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("layout");
        QTest::newRow("vault, modern") << "vault" << "modern";
        QTest::newRow("vault, classic") << "vault" << "classic";
        QTest::newRow("knowledge") << "knowledge" << "modern";
        QTest::newRow("results") << "results" << "modern";
        QTest::newRow("chat inspector") << "chat" << "modern";
    }
    void escapeInAPaneHandsTheKeysToTheMainColumn()
    {
        QFETCH(QString, mode);
        QFETCH(QString, layout);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, layout);
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", mode);
        showContent();
        MainWindowFrame* frame = m_content->frame();
        if (mode == QLatin1String("chat"))
            frame->setRightPane(RightPane::activity);
        QTRY_VERIFY(frame->auxiliaryColumn()->isVisible());
        // Where the user writes in the column, and a control of the pane holding the keys.
        auto* writing = new QTextEdit(frame->mainColumn()->content());
        writing->setGeometry(0, 0, 100, 60);
        writing->show();
        auto* paneField = new QLineEdit(frame->auxiliaryColumn());
        paneField->show();
        m_content->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_content.get()));
        paneField->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), paneField);
        frame->handleEscape();
        QVERIFY(!frame->mainWindowLayoutState().rightPaneVisible);
        QTRY_COMPARE(QApplication::focusWidget(), writing);
    }

    void aRetiredStoredPaneOpensTheVault()
    {
        UserDefaults::standard().setValue(RightPaneStorage::classicKey, "scratchpad");
        showContent();
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Vault);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::none);
    }

    void workspacePanesToggle_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same shown hides") << "related" << true << "related" << false;
        QTest::newRow("other shows") << "related" << true << "activity" << true;
        QTest::newRow("hidden shows") << "chat" << false << "chat" << true;
    }

    void workspacePanesToggle()
    {
        QFETCH(QString, current);
        QFETCH(bool, visible);
        QFETCH(QString, requested);
        QFETCH(bool, expected);
        QCOMPARE(WorkspaceInspectorPanes::visibleAfterToggle(current, visible, requested), expected);
    }

    void workspacePaneKindsReadStrictly()
    {
        showContent();
        QCOMPARE(WorkspaceInspectorPanes::kind(MainWorkspaceMode::Knowledge), QStringLiteral("chat"));
        UserDefaults::standard().setValue("kavo_knowledge_right_pane_v1", "Related");
        QCOMPARE(WorkspaceInspectorPanes::kind(MainWorkspaceMode::Knowledge), QStringLiteral("chat"));
        UserDefaults::standard().setValue("kavo_vault_right_pane_v1", "related");
        QCOMPARE(WorkspaceInspectorPanes::kind(MainWorkspaceMode::Vault), QStringLiteral("chat"));
        m_content->workspaces()->showVaultChatPane();
        QVERIFY(WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault));
    }

    void layoutValuesFollowTheMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qreal>("minimum");
        QTest::addColumn<bool>("range");
        QTest::newRow("chat") << "chat" << 252.0 << false;
        QTest::newRow("voice reads as chat") << "voice" << 252.0 << false;
        QTest::newRow("vault") << "vault" << 332.0 << true;
        QTest::newRow("results") << "results" << 252.0 << true;
        QTest::newRow("knowledge") << "knowledge" << 332.0 << true;
    }

    void layoutValuesFollowTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(qreal, minimum);
        QFETCH(bool, range);
        UserDefaults::standard().setValue("kavo_knowledge_inspector_width_v1", 600.0);
        showContent();
        UserDefaults::standard().setValue("kavo_main_workspace_mode_v1", mode);
        const MainWindowLayoutState state = m_content->frame()->mainWindowLayout()->state();
        QCOMPARE(state.firstColumnMinWidth, minimum);
        QCOMPARE(state.inspectorWidthRange.has_value(), range);
        QCOMPARE(state.autosaveBaseName, QStringLiteral("KavoMainSplit"));
        if (mode == "knowledge") {
            QCOMPARE(state.preferredRightPaneWidth, 600.0);
            QVERIFY(state.inspectorResizable);
        }
        // Without a ready backend nothing peeks and the chat inspector column is empty.
        QVERIFY(!state.peekAvailable);
        QVERIFY(!m_content->frame()->inspectorHost());
    }

    void theWorkspaceShowsTheStartingScreenUntilTheBackendIsReady()
    {
        showContent();
        QCOMPARE(m_content->frame()->mainColumn()->content(), m_content->lifecycle()->backendStatusView());
        QVERIFY(!m_content->lifecycle()->backendStatusView()->isShowingFailure());
        QVERIFY(!m_content->frame()->tabRows()->showsHorizontalTabStrip());
        QCOMPARE(m_content->frame()->mainColumn()->bannerTopInset(), 0);
    }

    void theInlineStatusIsOneTransientLine()
    {
        showContent();
        InlineStatusLine& line = *m_content->frame()->statusLine();
        ManualClock clock;
        line.setClock(clock);
        const auto restoreClock = qScopeGuard([&line] { line.setClock(AppClock::system()); });
        line.show("First", TrustSeverity::info);
        clock.advance(3000);
        line.show("Second", TrustSeverity::warn);
        QCOMPARE(m_content->frame()->mainColumn()->inlineStatusBanner()->status().message, QStringLiteral("Second"));
        // The first call's timer clears nothing; the second message gets its own 5 seconds.
        clock.advance(2500);
        QCOMPARE(line.status()->message, QStringLiteral("Second"));
        clock.advance(2499);
        QVERIFY(line.status().has_value());
        clock.advance(1);
        QVERIFY(!line.status().has_value());
        // Closed by hand it goes at once and stays gone.
        m_content->frame()->statusLine()->show("Third", TrustSeverity::info);
        m_content->frame()->statusLine()->dismiss();
        QVERIFY(!m_content->frame()->statusLine()->status());
    }

    void storedErrorsSurfaceOnceAsWarnings()
    {
        showContent();
        m_content->dialogs()->setFolderCreationError(QString());
        QVERIFY(!m_content->frame()->statusLine()->status());
        m_content->dialogs()->setFolderCreationError(QStringLiteral("Folder exists"));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Folder exists"));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::warn);
        m_content->frame()->statusLine()->dismiss();
        m_content->dialogs()->setBranchCreationError(QStringLiteral("Folder exists"));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Folder exists"));
    }

    void aPendingConfirmationShowsInlineOnlyInModern_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("shownInline");
        QTest::newRow("classic") << "classic" << false;
        QTest::newRow("modern") << "modern" << true;
    }

    void aPendingConfirmationShowsInlineOnlyInModern()
    {
        QFETCH(QString, layout);
        QFETCH(bool, shownInline);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, layout);
        showContent();
        m_content->frame()->setRightPane(RightPane::activity);
        m_content->shellPoller()->readPendingReply(QJsonObject{{"request_id", "r1"}, {"type", "shell"},
                                                               {"command", "ls -la"}, {"description", "List files"},
                                                               {"timeout_seconds", 60}});
        QTRY_VERIFY(m_content->shellPoller()->pendingShellConfirm());
        QCOMPARE(m_content->frame()->inlineShellConfirm().has_value(), shownInline);
        QCOMPARE(m_content->frame()->mainWindowLayout()->state().consentPending, shownInline);
        auto* card = m_content->frame()->consentColumn()->findChild<InlineApprovalCard*>();
        QVERIFY(card);
        QTRY_COMPARE(card->isVisibleTo(m_content->frame()->consentColumn()), shownInline);
        // Escape answers the prompt and leaves the inspector open.
        m_content->frame()->handleEscape();
        QCOMPARE(m_content->frame()->rightPane(), RightPane::activity);
    }

    // The card grows with the command as its lines are laid out at the card's width: a command
    // that wraps shows whole, not cut under a scroll bar.
    void aWrappingCommandShowsWholeInTheCard()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        showContent();
        const QString command = QStringLiteral("printf 'one\\ntwo\\n' > list.txt && wc -l list.txt && ")
                                    .repeated(3) + QStringLiteral("echo done");
        m_content->shellPoller()->readPendingReply(QJsonObject{{"request_id", "r2"}, {"type", "shell"},
                                                               {"command", command}, {"timeout_seconds", 60}});
        QTRY_VERIFY(m_content->frame()->inlineShellConfirm().has_value());
        auto* card = m_content->frame()->consentColumn()->findChild<InlineApprovalCard*>();
        QVERIFY(card);
        auto* sheet = card->findChild<ShellCommandApprovalSheet*>();
        QVERIFY(sheet && sheet->commandSection());
        CommandLinesView* lines = sheet->commandSection()->lines();
        auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("approvalScroll"));
        QVERIFY(scroll);
        QTRY_VERIFY(lines->isVisible() && lines->marginMarks().size() > 2);
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(lines->verticalScrollBar()->maximum(), 0);
        const QRect inView(lines->mapTo(scroll->viewport(), QPoint(0, 0)), lines->size());
        QVERIFY(scroll->viewport()->rect().contains(inView));
    }

    void theToolbarCarriesTheTopControlsOnlyInClassic()
    {
        showContent();
        QVERIFY(m_content->frame()->toolbar()->mainToolbar()->topControls());
        QVERIFY(!m_content->frame()->toolbar()->topControlButtons());
        QCOMPARE(m_content->frame()->toolbar()->activityBadge(), InspectorBadge{});
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        QVERIFY(!m_content->frame()->toolbar()->mainToolbar()->topControls());
        QVERIFY(m_content->frame()->toolbar()->topControlButtons());
        QVERIFY(m_content->frame()->toolbar()->mainToolbar()->subagentAffordance());
    }

    void theNewConversationButtonHoversAndActs()
    {
        int pressed = 0;
        NewConversationButton button([&pressed] { ++pressed; });
        QCOMPARE(button.toolTip(), QStringLiteral("New conversation"));
        QCOMPARE(button.size(), QSize(24, 24));
        QVERIFY(!button.isHovered());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovered());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovered());
        const KavoTheme theme = KavoTheme::standard();
        QVERIFY(qAbs(NewConversationButton::fillColor(theme, true).alphaF() - 0.2f) < 0.005f);
        QVERIFY(qAbs(NewConversationButton::fillColor(theme, false).alphaF() - 0.08f) < 0.005f);
        button.click();
        QCOMPARE(pressed, 1);
    }

    // The toolbar draws the shown workspace's pane actions as its toggles: choosing one reaches
    // the workspace's own callback with its pane, and the graph button its graph action.
    void theToolbarDrawsTheWorkspacePaneActions()
    {
        MainToolbar::Inputs inputs;
        QList<KnowledgeRightPane> knowledgeChosen;
        bool graphOpened = false;
        KnowledgeTopPaneActions knowledge;
        knowledge.selected = KnowledgeRightPane::related;
        knowledge.visible = true;
        knowledge.onToggle = [&knowledgeChosen](KnowledgeRightPane pane) { knowledgeChosen << pane; };
        knowledge.graphAvailable = true;
        knowledge.onOpenGraph = [&graphOpened] { graphOpened = true; };
        inputs.knowledgePane = knowledge;
        TopControlButtons::Inputs controls = MainToolbar::topControlInputs(inputs);
        QVERIFY(controls.knowledgePane && !controls.resultsPane && !controls.vaultPane);
        QCOMPARE(controls.knowledgePane->selected, QStringLiteral("related"));
        QVERIFY(controls.knowledgePane->graphAvailable);
        controls.knowledgePane->onToggle(QStringLiteral("chat"));
        controls.knowledgePane->onToggle(QStringLiteral("Related")); // not a pane
        QCOMPARE(knowledgeChosen, QList<KnowledgeRightPane>{KnowledgeRightPane::chat});
        controls.knowledgePane->onOpenGraph();
        QVERIFY(graphOpened);

        MainToolbar::Inputs results;
        QList<ResultsRightPane> resultsChosen;
        ResultsTopPaneActions resultsPane;
        resultsPane.selected = ResultsRightPane::activity;
        resultsPane.visible = false;
        resultsPane.onToggle = [&resultsChosen](ResultsRightPane pane) { resultsChosen << pane; };
        results.resultsPane = resultsPane;
        MainToolbar toolbar(results);
        QVERIFY(toolbar.topControls());
        QCOMPARE(toolbar.topControls()->currentSet(), TopControlButtons::ControlSet::results);
        QCOMPARE(toolbar.topControls()->inputs().resultsPane->selected, QStringLiteral("activity"));
        QVERIFY(!toolbar.topControls()->inputs().resultsPane->visible);
        toolbar.topControls()->inputs().resultsPane->onToggle(QStringLiteral("chat"));
        QCOMPARE(resultsChosen, QList<ResultsRightPane>{ResultsRightPane::chat});

        MainToolbar::Inputs vault;
        VaultTopPaneActions vaultPane;
        vaultPane.selected = VaultRightPane::chat;
        vaultPane.graphAvailable = false;
        vault.vaultPane = vaultPane;
        toolbar.setInputs(vault);
        QCOMPARE(toolbar.topControls()->currentSet(), TopControlButtons::ControlSet::vault);
        QVERIFY(!toolbar.topControls()->inputs().vaultPane->graphAvailable);
        toolbar.setInputs(MainToolbar::Inputs{});
        QCOMPARE(toolbar.topControls()->currentSet(), TopControlButtons::ControlSet::chat);
    }

    void derivesTheToolbarModelLabel_data()
    {
        QTest::addColumn<QJsonObject>("preferences");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mlx port") << QJsonObject{{"mlx_enabled", true}, {"backend_base_url", "http://127.0.0.1:8452/v1"},
                                                 {"mlx_model", "/models/x/Qwen3-8B"}}
                                  << "Qwen3-8B";
        // The local engine's port is the one the backend names; the usual one may be another user's.
        QTest::newRow("mlx at its port in use")
            << QJsonObject{{"mlx_enabled", true}, {"inference_engine", "exo"}, {"backend_base_url", "http://127.0.0.1:40845/v1"},
                           {"local_engine_base_url", "http://127.0.0.1:40845/v1"}, {"mlx_model", "a/b"}, {"exo_model", "m"}}
            << "b";
        QTest::newRow("usual port of another engine")
            << QJsonObject{{"mlx_enabled", true}, {"inference_engine", "exo"}, {"backend_base_url", "http://127.0.0.1:8452/v1"},
                           {"local_engine_base_url", "http://127.0.0.1:40845/v1"}, {"mlx_model", "a/b"}, {"exo_model", "m"}}
            << "m";
        QTest::newRow("empty engine means mlx") << QJsonObject{{"mlx_enabled", true}, {"backend_base_url", "http://h:9"},
                                                                {"mlx_model", "a/b"}}
                                                << "b";
        QTest::newRow("mlx then exo engine") << QJsonObject{{"mlx_enabled", true}, {"inference_engine", "exo"},
                                                             {"backend_base_url", "http://h:8000"}, {"exo_model", "m"}}
                                             << "m";
        QTest::newRow("mlx without model blocks exo port")
            << QJsonObject{{"mlx_enabled", true}, {"inference_engine", "mlx"}, {"backend_base_url", "http://h:52415"}}
            << "";
        QTest::newRow("mlx disabled") << QJsonObject{{"mlx_enabled", false}, {"inference_engine", "mlx"}} << "";
        QTest::newRow("mlx disabled exo port") << QJsonObject{{"mlx_enabled", false}, {"inference_engine", "mlx"},
                                                               {"backend_base_url", "HTTP://H:52415"}}
                                               << "Exo";
        QTest::newRow("other engine") << QJsonObject{{"inference_engine", "openai"}} << "";
        QTest::newRow("engine trimmed and lowered") << QJsonObject{{"inference_engine", "  EXO \n"}} << "Exo";
        QTest::newRow("exo last model") << QJsonObject{{"inference_engine", "exo"}, {"exo_model", ""},
                                                        {"last_exo_model", "org__model"}}
                                        << "org/model";
        QTest::newRow("blank mlx model") << QJsonObject{{"mlx_enabled", true}, {"mlx_model", "   "}} << "";
        QTest::newRow("not a bool") << QJsonObject{{"mlx_enabled", "true"}, {"mlx_model", "a/b"}} << "";
        QTest::newRow("external model") << QJsonObject{{"inference_engine", "external"}, {"use_external_backend", true},
                                                        {"mlx_model", "mlx-community/Qwen3-8B-4bit"},
                                                        {"backend_base_url", "http://127.0.0.1:11434/v1"},
                                                        {"external_model", "qwen2.5:7b"}}
                                        << "qwen2.5:7b";
        QTest::newRow("external without model") << QJsonObject{{"inference_engine", "external"},
                                                                {"use_external_backend", true},
                                                                {"mlx_model", "a/b"}, {"exo_model", "m"}}
                                                << "";
    }

    void derivesTheToolbarModelLabel()
    {
        QFETCH(QJsonObject, preferences);
        QFETCH(QString, expected);
        QCOMPARE(toolbarModelLabel(preferences), expected);
    }

    void shortensModelNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hub cache") << "/cache/hub/models--org--name/snapshots/abc" << "org/name";
        QTest::newRow("hub folder alone") << "/cache/hub/models--org--name" << "models--org--name";
        QTest::newRow("flattened first") << "/cache/models--org--name/snapshots/c__d" << "c/d";
        QTest::newRow("one piece") << "models--solo/x" << "x";
        QTest::newRow("trailing slash") << "/models/Qwen3-8B/" << "Qwen3-8B";
        QTest::newRow("blank") << "  " << "";
    }

    void shortensModelNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(shortModelName(path), expected);
    }

private:
    void showContent()
    {
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
        m_content->resize(1200, 700);
        m_content->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
};

KAVO_TEST(TestContentViewLayout)
#include "TestContentViewLayout.moc"
