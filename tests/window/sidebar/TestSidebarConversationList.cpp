#include "design/MotionAnimation.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ConversationDates.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarRenameField.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include "SidebarListHarness.h"

#include <QDateTime>
#include <QDropEvent>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QTest>

class TestSidebarConversationList : public QObject
{
    Q_OBJECT
private:
    // Counts the paints of the widget it filters.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return QObject::eventFilter(watched, event);
        }
    };

    static void showHarness(SidebarListHarness& harness, KavoLayout layout, QSize size = QSize(280, 560))
    {
        KavoLayoutEnvironment::setLayout(&harness.view, layout);
        harness.view.resize(size);
        harness.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.view));
    }

private slots:
    void clicksReachTheirCallbacks()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        harness.state.setExpandedFolderIDs({"a"});
        showHarness(harness, KavoLayout::Modern);
        harness.click("t1");
        harness.click("t2", Qt::ControlModifier);
        harness.click("archived:t5", Qt::ShiftModifier);
        harness.click("trash:old1");
        harness.click("header:archived");
        harness.click("note:trash");
        QCOMPARE(harness.calls, (QStringList{"tap t1", "tap t2 ctrl", "tap t5 shift", "trash tap old1"}));
        // The list itself changes no selection on a conversation click: the owner does.
        QVERIFY(harness.state.selectedConversationIDs().isEmpty());
    }

    void ownerAppliesTheClickRuleToRealClicks()
    {
        SidebarListHarness harness;
        const SidebarListContent content = SidebarListHarness::exampleContent();
        harness.view.setContent(content);
        harness.state.setExpandedFolderIDs({"a"});
        // The main window's handler: copy the selection, apply the click, write it back.
        SidebarSelectionBindings owner;
        SidebarListActions actions = harness.view.actions();
        actions.onConversationTap = [&](const Conversation& clicked, Qt::KeyboardModifiers modifiers) {
            owner.selectedConversationIDs = harness.state.selectedConversationIDs();
            owner.selectedFolderID = harness.state.selectedFolderID();
            owner.handleConversationClick(clicked, content.conversations, content.folders, content.sidebarOrder,
                                          harness.state.expandedFolderIDs(), modifiers);
            harness.state.setSelectedConversationIDs(owner.selectedConversationIDs);
            harness.state.setSelectedFolderID(owner.selectedFolderID);
        };
        harness.view.setActions(actions);
        showHarness(harness, KavoLayout::Modern);

        harness.click("t1");
        QCOMPARE(harness.state.selectedConversationIDs(), QSet<QString>{"t1"});
        harness.click("archived:t3", Qt::ShiftModifier);
        // Display order: t1, t2 (open folder a), t7, then the archived t3 and t5.
        QCOMPARE(harness.state.selectedConversationIDs(), (QSet<QString>{"t1", "t2", "t7", "t3"}));
        harness.click("t2", Qt::ControlModifier);
        QCOMPARE(harness.state.selectedConversationIDs(), (QSet<QString>{"t1", "t7", "t3"}));
        QCOMPARE(owner.selectedConversation->threadID, QStringLiteral("t3"));
        harness.click("f:b");
        QVERIFY(harness.state.selectedConversationIDs().isEmpty());
        QCOMPARE(harness.state.selectedFolderID(), std::optional<QString>("b"));
        harness.click("t7", Qt::ControlModifier);
        QCOMPARE(harness.state.selectedConversationIDs(), QSet<QString>{"t7"});
        QCOMPARE(harness.state.selectedFolderID(), std::nullopt);
    }

    // Tab through the list's own stops, in either layout: each one shows the keyboard's mark,
    // the header's and bottom bar's small buttons the shared focus ring.
    void everyStopShowsTheFocusRing_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void everyStopShowsTheFocusRing()
    {
        QFETCH(int, layout);
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        showHarness(harness, KavoLayout(layout));
        harness.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.view));
        int buttons = 0;
        for (QToolButton* button : harness.view.findChildren<QToolButton*>()) {
            if (!button->isVisible())
                continue;
            ++buttons;
            auto* ring = button->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
            QVERIFY2(ring, qPrintable(button->toolTip()));
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY2(ring->isVisible(), qPrintable(button->toolTip()));
        }
        QCOMPARE(buttons, 1);
    }

    void folderClickSelectsTogglesAndStores()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        harness.state.setExpandedFolderIDs({"a"});
        harness.state.setSelectedConversationIDs({"t1", "t7"});
        showHarness(harness, KavoLayout::Classic);
        harness.click("f:a");
        QCOMPARE(harness.state.selectedFolderID(), std::optional<QString>("a"));
        QVERIFY(harness.state.selectedConversationIDs().isEmpty());
        QCOMPARE(harness.state.expandedFolderIDs(), QSet<QString>{});
        QVERIFY(!UserDefaults::standard().contains(expandedFolderIDsKey));
        // The folder's rows shrink away, then leave the list.
        QVERIFY(harness.list()->isAnimatingFolder());
        QTRY_COMPARE(harness.item("t2"), -1);
        harness.click("f:a");
        QCOMPARE(harness.state.expandedFolderIDs(), QSet<QString>{"a"});
        QCOMPARE(loadExpandedFolderIDs(), QSet<QString>{"a"});
        QVERIFY(harness.item("t2") > harness.item("f:a"));
        harness.click("f:b");
        QCOMPARE(UserDefaults::standard().value(expandedFolderIDsKey).toByteArray(), QByteArray(R"(["a","b"])"));
        QVERIFY(harness.calls.isEmpty());
    }

    void folderAnimationFollowsMotionSettings_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("linear");
        QTest::newRow("reduce motion") << true << "standard" << true;
        QTest::newRow("calm") << false << "calm" << true;
        QTest::newRow("standard") << false << "standard" << false;
        QTest::newRow("vivid") << false << "vivid" << false;
        QTest::newRow("unknown") << false << "Calm" << false;
    }
    void folderAnimationFollowsMotionSettings()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, stored);
        QFETCH(bool, linear);
        const MotionAnimation animation = SidebarConversationListView::folderToggleAnimation(reduceMotion, stored);
        QCOMPARE(animation, linear ? MotionAnimation::linear(0.08) : MotionAnimation::spring(0.22, 0.8));
    }

    void renameFieldSubmitsCancelsAndSurvivesReloads()
    {
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        harness.view.setContent(content);
        showHarness(harness, KavoLayout::Modern);
        SidebarRenameField* field = harness.list()->renameField();
        QVERIFY(!field->isVisible());

        harness.view.startInlineRename(content.conversations.at(6)); // t7
        QVERIFY(field->isVisible());
        QCOMPARE(field->placeholderText(), QStringLiteral("Title"));
        QCOMPARE(field->text(), QStringLiteral("Conversation t7"));
        QCOMPARE(field->geometry().center().y(), harness.centre("t7").y());
        field->selectAll();
        QTest::keyClicks(field, "Plans");
        QCOMPARE(harness.state.renameText(), QStringLiteral("Plans"));

        // A reload that adds a row above keeps the field, its text and its row.
        content.conversations.prepend(sidebarConversation("new"));
        content.sidebarOrder.prepend("new");
        harness.view.setContent(content);
        QVERIFY(field->isVisible());
        QCOMPARE(field->text(), QStringLiteral("Plans"));
        QCOMPARE(field->geometry().center().y(), harness.centre("t7").y());

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(harness.calls, QStringList{"rename submit t7"});
        // The owner ends the rename; Return alone does not.
        QCOMPARE(harness.state.editingConversationID(), std::optional<QString>("t7"));

        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(harness.state.editingConversationID(), std::nullopt);
        QCOMPARE(harness.state.renameText(), QStringLiteral("Plans"));
        QVERIFY(!field->isVisible());
        QCOMPARE(harness.calls.size(), 1);

        // An empty field still submits; renaming another row replaces the text.
        harness.view.startInlineRename(content.conversations.at(1));
        QCOMPARE(field->text(), QStringLiteral("Conversation t1"));
        field->clear();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(harness.calls.last(), QStringLiteral("rename submit t1"));
        harness.view.startInlineRename(sidebarConversation("t5", std::nullopt, true));
        QCOMPARE(field->text(), QStringLiteral("Conversation t5"));
        QCOMPARE(field->geometry().center().y(), harness.centre("archived:t5").y());
    }

    void aReloadKeepsWhatTheListShows_data()
    {
        QTest::addColumn<bool>("renaming");
        QTest::newRow("a row cut by the top edge selected") << false;
        QTest::newRow("and being renamed") << true;
    }
    void aReloadKeepsWhatTheListShows()
    {
        // The selection was made elsewhere (a search hit) while the keys were away from the list;
        // a reload (the list changed in the backend) still leaves the rows where the user put them.
        QFETCH(bool, renaming);
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        for (int index = 0; index < 60; ++index) {
            const QString id = QStringLiteral("more%1").arg(index);
            content.conversations.append(sidebarConversation(id));
            content.sidebarOrder.append(id);
        }
        harness.view.setContent(content);
        showHarness(harness, KavoLayout::Modern, QSize(280, 300));
        SidebarConversationListCanvas* list = harness.list();
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const int cut = harness.item(QStringLiteral("more30"));
        bar->setValue(bar->value() + list->itemRect(cut).top() + list->itemRect(cut).height() / 2);
        QVERIFY(list->itemRect(cut).top() < 0);
        harness.state.setSelectedConversationIDs({QStringLiteral("more30")});
        if (renaming)
            harness.view.startInlineRename(sidebarConversation(QStringLiteral("more30")));
        const int before = bar->value();

        content.conversations[1].title = QStringLiteral("Renamed in the backend");
        harness.view.setContent(content);
        QCOMPARE(bar->value(), before);
        QCOMPARE(list->itemAt(QPoint(10, 0)), harness.item(QStringLiteral("more30")));
    }

    void emptyTrashAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("erase") << "Erase Everything in Trash" << QStringList{"empty trash"};
        QTest::newRow("cancel") << "Cancel" << QStringList{};
    }
    void emptyTrashAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        content.trashedConversations.clear();
        harness.view.setContent(content);
        showHarness(harness, KavoLayout::Modern);
        // Disabled while the trash is empty.
        QTest::mouseClick(harness.list()->viewport(), Qt::LeftButton, {}, harness.list()->emptyTrashButtonRect().center());
        QVERIFY(!harness.state.confirmEmptyTrash());
        QVERIFY(harness.item("note:trash") >= 0);

        content.trashedConversations = {sidebarConversation("old")};
        harness.view.setContent(content);
        QCOMPARE(harness.item("note:trash"), -1);
        QTest::mouseClick(harness.list()->viewport(), Qt::LeftButton, {}, harness.list()->emptyTrashButtonRect().center());
        QVERIFY(harness.state.confirmEmptyTrash());
        QMessageBox* box = harness.view.emptyTrashConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Empty Trash?"));
        QCOMPARE(box->informativeText(), QStringLiteral("Every conversation in Trash will be permanently deleted."));
        QStringList texts;
        QPushButton* chosen = nullptr;
        for (QAbstractButton* each : box->buttons()) {
            texts << each->text();
            if (each->text() == button)
                chosen = qobject_cast<QPushButton*>(each);
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{"Cancel", "Erase Everything in Trash"}));
        QCOMPARE(box->buttonRole(chosen), button == "Cancel" ? QMessageBox::RejectRole : QMessageBox::DestructiveRole);
        chosen->click();
        QTRY_VERIFY(!harness.view.emptyTrashConfirmation());
        QVERIFY(!harness.state.confirmEmptyTrash());
        QCOMPARE(harness.calls, calls);
    }

    void dropTargetRule()
    {
        SidebarListState state;
        state.setDropTarget("A", true);
        state.setDropTarget("B", false);
        QCOMPARE(state.dropTargetRowID(), std::optional<QString>("A"));
        QVERIFY(state.isDropTarget("A") && !state.isDropTarget("B"));
        state.setDropTarget("A", false);
        QCOMPARE(state.dropTargetRowID(), std::nullopt);
        state.setDropTarget("B", true);
        QCOMPARE(state.dropTargetRowID(), std::optional<QString>("B"));
    }

    void dropsReachTheHooksOnlyFromThisProcess()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        harness.state.setExpandedFolderIDs({"a"});
        showHarness(harness, KavoLayout::Modern);
        SidebarConversationListCanvas* list = harness.list();
        QMimeData data;
        data.setText("kavo-thread:t1");

        QVERIFY(list->dragOverPoint(harness.centre("f:a"), &data, true));
        QCOMPARE(harness.state.dropTargetRowID(), std::optional<QString>("f:a"));
        QVERIFY(list->dragOverPoint(harness.centre("t2"), &data, true));
        QCOMPARE(harness.state.dropTargetRowID(), std::optional<QString>("t2"));
        // Archived rows refuse and never show the line.
        QVERIFY(!list->dragOverPoint(harness.centre("archived:t3"), &data, true));
        QCOMPARE(harness.state.dropTargetRowID(), std::nullopt);
        // Another row meanwhile made the target is left alone when this drag leaves.
        QVERIFY(list->dragOverPoint(harness.centre("t7"), &data, true));
        harness.state.setDropTargetRowID(QStringLiteral("f:b"));
        list->dragLeft();
        QCOMPARE(harness.state.dropTargetRowID(), std::optional<QString>("f:b"));
        harness.state.setDropTargetRowID(std::nullopt);

        QVERIFY(list->dropAtPoint(harness.centre("t2"), &data, true));
        QVERIFY(!list->dropAtPoint(harness.centre("archived:t5"), &data, true));
        QVERIFY(list->dropAtPoint(harness.centre("header:trash"), &data, true));
        QCOMPARE(harness.calls, (QStringList{"row drop t2 kavo-thread:t1", "container drop kavo-thread:t1"}));
        QCOMPARE(harness.state.dropTargetRowID(), std::nullopt);

        // A drag from another application marks nothing and drops nothing.
        harness.calls.clear();
        QVERIFY(!list->dragOverPoint(harness.centre("t1"), &data, false));
        QCOMPARE(harness.state.dropTargetRowID(), std::nullopt);
        QVERIFY(!list->dropAtPoint(harness.centre("t1"), &data, false));
        QDropEvent outside(QPointF(harness.centre("t1")), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &outside);
        QVERIFY(!outside.isAccepted());
        QVERIFY(harness.calls.isEmpty());
    }

    void dragsCarryThePayloadTexts()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        auto text = [&harness](const QString& key) {
            std::unique_ptr<QMimeData> data(harness.list()->dragDataForItem(harness.item(key)));
            return data ? data->text() : QStringLiteral("<none>");
        };
        QCOMPARE(text("f:a"), QStringLiteral("kavo-folder:a"));
        QCOMPARE(text("t1"), QStringLiteral("kavo-thread:t1"));
        QCOMPARE(text("archived:t3"), QStringLiteral("kavo-thread:t3"));
        QCOMPARE(text("trash:old1"), QStringLiteral("<none>"));
        QCOMPARE(text("header:trash"), QStringLiteral("<none>"));

        SidebarListActions actions = harness.view.actions();
        actions.conversationDragData = [](const Conversation& c) {
            auto* data = new QMimeData;
            data->setText(QStringLiteral("custom ") + c.threadID);
            return data;
        };
        harness.view.setActions(actions);
        QCOMPARE(text("t7"), QStringLiteral("custom t7"));
    }

    void scrollPositionSurvivesAReload()
    {
        SidebarListHarness harness;
        SidebarListContent content;
        for (int index = 0; index < 200; ++index) {
            content.conversations.append(sidebarConversation(QStringLiteral("c%1").arg(index)));
            content.sidebarOrder.append(QStringLiteral("c%1").arg(index));
        }
        harness.view.setContent(content);
        showHarness(harness, KavoLayout::Modern);
        harness.list()->verticalScrollBar()->setValue(harness.list()->itemRect(harness.item("c100")).top() + 5);
        QCOMPARE(harness.list()->itemAt(QPoint(10, 0)), harness.item("c100"));
        content.conversations.prepend(sidebarConversation("top"));
        content.sidebarOrder.prepend("top");
        harness.view.setContent(content);
        QCOMPARE(harness.list()->itemAt(QPoint(10, 0)), harness.item("c100"));
        QCOMPARE(harness.list()->itemRect(harness.item("c100")).top(), -5);
    }

    void modernDateLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<bool>("shown");
        QTest::newRow("dated") << "Plans" << "2026-12-14T09:30:00Z" << true;
        QTest::newRow("old-style date title") << "Mar. 4, 2025 3:07pm" << "2026-12-14T09:30:00Z" << false;
        QTest::newRow("unreadable creation time") << "Plans" << "yesterday" << false;
        QTest::newRow("empty creation time") << "Plans" << "" << false;
    }
    void modernDateLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, createdAt);
        QFETCH(bool, shown);
        Conversation conversation = sidebarConversation("t", std::nullopt, std::nullopt, std::nullopt, title);
        conversation.createdAt = createdAt;
        const QDateTime now = QDateTime::currentDateTime();
        const QString expected = shown ? relativeConversationDateLabel(*parseConversationDate(createdAt), now) : QString();
        QCOMPARE(SidebarRowPainter::dateLine(conversation, now), expected);
    }

    // The dates are drawn with the time of drawing: the modern list draws itself again when
    // the minute turns, so "Just now" does not stay; the classic list draws no dates.
    void modernDatesAreDrawnAgainWhenTheMinuteTurns_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("modern") << int(KavoLayout::Modern);
        QTest::newRow("classic") << int(KavoLayout::Classic);
    }
    void modernDatesAreDrawnAgainWhenTheMinuteTurns()
    {
        QFETCH(int, layout);
        ManualClock clock;
        SidebarListHarness harness;
        harness.list()->setClock(clock);
        SidebarListContent content = SidebarListHarness::exampleContent();
        content.conversations[0].createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        harness.view.setContent(content);
        PaintCounter counter;
        harness.list()->viewport()->installEventFilter(&counter);
        showHarness(harness, KavoLayout(layout));
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
        if (KavoLayout(layout) == KavoLayout::Classic) {
            QCOMPARE(clock.msUntilNext(), std::nullopt);
            return;
        }
        for (int minute = 0; minute < 2; ++minute) {
            QVERIFY(clock.msUntilNext().has_value());
            const int before = counter.paints;
            clock.advance(61 * 1000);
            QTRY_VERIFY_WITH_TIMEOUT(counter.paints > before, 10000);
        }
    }

    // "Just now" lasts one minute from the row's creation, not until the clock's minute turns
    // after that: the row reads its time of day once the minute is over, and the list draws
    // itself again then.
    void aJustNowEndsAMinuteAfterItsRowWasMade()
    {
        const QDateTime minute(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        const QDateTime created = minute.addSecs(-30);
        ManualClock clock;
        SidebarListHarness harness;
        harness.list()->setClock(clock);
        SidebarListContent content = SidebarListHarness::exampleContent();
        for (Conversation& conversation : content.conversations)
            conversation.createdAt = created.toString(Qt::ISODate);
        harness.view.setContent(content);
        WallClock::shared().setOverride(minute.addSecs(25));
        showHarness(harness, KavoLayout::Modern);
        const QImage justNow = harness.list()->viewport()->grab().toImage();
        PaintCounter counter;
        harness.list()->viewport()->installEventFilter(&counter);
        QTRY_VERIFY(counter.paints > 0 || clock.msUntilNext().has_value());
        const int before = counter.paints;
        // Ten seconds on, in the same minute of the clock: the minute since its creation is over.
        WallClock::shared().setOverride(minute.addSecs(35));
        clock.advance(10 * 1000);
        QTRY_VERIFY(counter.paints > before);
        const QImage over = harness.list()->viewport()->grab().toImage();
        QVERIFY(over != justNow);
        // As a list drawn afresh at that time reads.
        SidebarListHarness fresh;
        fresh.view.setContent(content);
        showHarness(fresh, KavoLayout::Modern);
        QCOMPARE(fresh.list()->viewport()->grab().toImage(), over);
        WallClock::shared().setOverride(std::nullopt);
    }

    // The dates are read from the application's wall clock: a row created minutes before the
    // clock's time reads otherwise than the same row a year on.
    void datesFollowTheWallClock()
    {
        const QDateTime created(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        for (Conversation& conversation : content.conversations)
            conversation.createdAt = created.toString(Qt::ISODate);
        harness.view.setContent(content);
        showHarness(harness, KavoLayout::Modern);
        const auto drawnAt = [&harness](const QDateTime& now) {
            WallClock::shared().setOverride(now);
            return harness.list()->viewport()->grab().toImage();
        };
        const QImage soon = drawnAt(created.addSecs(5 * 60));
        const QImage later = drawnAt(created.addDays(400));
        WallClock::shared().setOverride(std::nullopt);
        QVERIFY(soon != later);
        QCOMPARE(drawnAt(created.addSecs(5 * 60)), soon);
        WallClock::shared().setOverride(std::nullopt);
    }

    void unreadDotExplainsItself_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void unreadDotExplainsItself()
    {
        QFETCH(int, layout);
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        showHarness(harness, KavoLayout(layout));
        QVERIFY(harness.list()->unreadDotRect(harness.item("t7")).isEmpty());
        const QRect dot = harness.list()->unreadDotRect(harness.item("t1"));
        QCOMPARE(dot.size(), QSize(6, 6));
        QVERIFY(harness.list()->itemRect(harness.item("t1")).contains(dot));
        QHelpEvent help(QEvent::ToolTip, dot.center(), harness.list()->viewport()->mapToGlobal(dot.center()));
        QCoreApplication::sendEvent(harness.list()->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("This thread has unread automation activity. Open to clear."));
        QToolTip::hideText();
    }

    void looksDifferPerLayout()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        showHarness(harness, KavoLayout::Classic);
        QCOMPARE(harness.view.minimumWidth(), 200);
        QCOMPARE(harness.list()->itemRect(harness.item("t1")).height(), 28);
        KavoLayoutEnvironment::setLayout(&harness.view, KavoLayout::Modern);
        QCOMPARE(harness.view.minimumWidth(), 0);
        QCOMPARE(harness.list()->itemRect(harness.item("t1")).height(), 44);
        QCOMPARE(harness.list()->itemRect(harness.item("header:archived")).height(), 44);
        auto* newFolder = harness.view.findChildren<QToolButton*>().last();
        QCOMPARE(newFolder->toolTip(), QStringLiteral("New folder"));
        newFolder->click();
        QCOMPARE(harness.calls, QStringList{"new folder"});
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        content.conversations[1].title = QStringLiteral("Quarterly planning with a rather long title");
        content.conversations[1].createdAt = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
        content.mentionedThreadIDs.insert("t2");
        harness.view.setContent(content);
        harness.state.setExpandedFolderIDs({"a"});
        harness.state.setSelectedConversationIDs({"t7"});
        harness.state.setSelectedFolderID(QStringLiteral("b"));
        harness.state.setDropTargetRowID(QStringLiteral("t1"));
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, appearance.look() == KavoAppearance::Dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        harness.view.setParent(&host);
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        host.resize(280, 620);
        harness.view.resize(280, 620);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        harness.view.startInlineRename(content.conversations.at(7)); // t8 is not shown: no field
        QVERIFY(!harness.list()->renameField()->isVisible());
        harness.view.startInlineRename(content.conversations.at(3)); // t4, hidden in closed folder b
        QVERIFY(!harness.list()->renameField()->isVisible());
        harness.view.startInlineRename(content.conversations.at(4)); // t5, archived
        QVERIFY(harness.list()->renameField()->isVisible());
        const QString name = QStringLiteral("sidebar-list-%1-%2")
                                 .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic");
        QVERIFY(host.grab().save(shotPath(name)));
        harness.view.setParent(nullptr);
    }
};

KAVO_TEST(TestSidebarConversationList)
#include "TestSidebarConversationList.moc"
