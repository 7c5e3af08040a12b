#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/CompletionShrink.h"
#include "design/ContextMenuKey.h"
#include "design/KeyboardFocusRing.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanCreateSheet.h"
#include "kanban/KanbanPanelOverlay.h"
#include "kanban/KanbanViewModel.h"
#include "support/AccessibleControls.h"
#include "support/EndpointJsonRequest.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QList>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace {

QString boardLiveStatus(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return task.status;
    }
    return QStringLiteral("<absent>");
}

// Delivers a drag and drop at a point of the window as Qt does: to the widget under the point,
// or the nearest of its parents that takes drops. True when the drop is accepted.
bool deliverDrop(QWidget* window, const QPoint& at, const QMimeData* mime)
{
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    while (target != window && !target->acceptDrops())
        target = target->parentWidget();
    if (!target->acceptDrops())
        return false;
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, Qt::MoveAction, mime, Qt::LeftButton, {});
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, Qt::MoveAction, mime, Qt::LeftButton, {});
    move.ignore();
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(local), Qt::MoveAction, mime, Qt::LeftButton, {});
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// The board against the real stand-in: live moves, drops, lane clears and the overlay.
class TestKanbanBoardLive : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    std::optional<QJsonObject> request(const QString& path, const QByteArray& method, const QJsonObject& body)
    {
        return endpointJsonRequest(m_endpoint.get(), path, method, body);
    }

    // A new task without parents is "ready".
    QString createTask(const QString& title)
    {
        const std::optional<QJsonObject> created = request("kanban/tasks", "POST", QJsonObject{{"title", title}});
        return created ? created->value("id").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // Shift+F10 asks for the focused control's menu, as in the application.
        ContextMenuKey::install();
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        // No dispatcher: tasks stay where the test puts them.
        QVERIFY(request("preferences", "POST", QJsonObject{{"_config_kanban", QJsonObject{{"enabled", false}}}}));
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void streamMovesCardsAndDropsChangeTheBackend()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        KanbanBoardView board(&model, true, std::nullopt);
        board.resize(1200, 600);
        board.show();
        const QString id = createTask(QStringLiteral("Pay the invoice"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("ready")->card(id), 5000);

        // A change on the backend moves the card through the stream; the lane it enters flashes.
        QVERIFY(request("kanban/tasks/" + id, "PATCH", QJsonObject{{"status", "todo"}}));
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("todo")->card(id), 5000);
        QVERIFY(!board.lane("ready")->card(id));
        QVERIFY(board.lane("todo")->isPromoteFlashActive());
        QTRY_VERIFY_WITH_TIMEOUT(!board.lane("todo")->isPromoteFlashActive(), 10000);

        // Dropping the card on "blocked" moves it there on the backend too.
        KanbanCard* card = board.lane("todo")->card(id);
        QVERIFY(card->dragHandle());
        QMimeData mime;
        mime.setData(kKanbanTaskMimeType, card->dragPayload());
        model.beginDrag(id);
        QVERIFY(board.lane("blocked")->handleDrop(&mime));
        QTRY_COMPARE_WITH_TIMEOUT(boardLiveStatus(model, id), QStringLiteral("blocked"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.draggingTaskID(), 5000);
        const std::optional<QJsonObject> stored = request("kanban/tasks/" + id, "GET", {});
        QVERIFY(stored);
        QCOMPARE(stored->value("status").toString(), QStringLiteral("blocked"));
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("blocked")->card(id), 5000);
        // Opening a card shows its drawer over the board and stops every drag; the scrim closes it.
        QTest::mouseClick(board.lane("blocked")->card(id), Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(model.selectedTaskID(), std::optional<QString>(id));
        QVERIFY(board.drawer());
        QVERIFY(board.scrim()->isVisible());
        QVERIFY(!board.lane("blocked")->card(id)->dragHandle());
        QTRY_VERIFY_WITH_TIMEOUT(model.runsByTask().contains(id), 5000);
        QTest::qWait(300);
        QVERIFY(board.grab().save(shotPath("kanban-drawer")));
        QTest::mouseClick(board.scrim(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!model.selectedTaskID());
        QVERIFY(!board.drawer());
        QVERIFY(board.lane("blocked")->card(id)->dragHandle());
        model.stop();
    }

    void aDoubleClickOnACardLeavesItsDrawerOpen()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        KanbanBoardView board(&model, true, std::nullopt);
        board.resize(1200, 600);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const QString id = createTask(QStringLiteral("Book the venue"));
        QVERIFY(!id.isEmpty());
        const auto removeTask = qScopeGuard([this, id] { request("kanban/tasks/" + id, "DELETE", {}); });
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("ready")->card(id), 5000);

        // Through the window, as a real double-click comes: its first click opens the drawer and
        // puts the scrim under the pointer, which then receives the second.
        KanbanCard* card = board.lane("ready")->card(id);
        const QPoint at = card->mapTo(&board, QPoint(60, card->height() / 2));
        QTest::mouseDClick(board.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(model.selectedTaskID(), std::optional<QString>(id));
        QVERIFY(board.drawer());
        QVERIFY(board.scrim()->isVisible());

        // A later click outside the drawer still closes it.
        QTest::mouseClick(board.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!model.selectedTaskID());
        model.stop();
    }

    void aDropAnywhereInALaneMovesTheTask_data()
    {
        QTest::addColumn<QString>("lane");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("moves");
        QTest::newRow("header of an empty lane") << "todo" << "header" << true;
        QTest::newRow("below an empty lane's header") << "blocked" << "below" << true;
        QTest::newRow("on a card of the lane") << "todo" << "card" << true;
        QTest::newRow("below a lane that takes no drops") << "in_progress" << "below" << false;
    }

    void aDropAnywhereInALaneMovesTheTask()
    {
        QFETCH(QString, lane);
        QFETCH(QString, place);
        QFETCH(bool, moves);
        // Every lane starts empty.
        const std::optional<QJsonObject> listed = request("kanban/tasks", "GET", {});
        QVERIFY(listed);
        for (const QJsonValue& task : listed->value("tasks").toArray())
            QVERIFY(request("kanban/tasks/" + task.toObject().value("id").toString(), "DELETE", {}));
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 600);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const QString id = createTask(QStringLiteral("Draft the summary"));
        QVERIFY(!id.isEmpty());
        const auto removeTask = qScopeGuard([this, id] { request("kanban/tasks/" + id, "DELETE", {}); });
        QString other;
        if (place == QLatin1String("card")) {
            other = createTask(QStringLiteral("Check the sources"));
            QVERIFY(request("kanban/tasks/" + other, "PATCH", QJsonObject{{"status", lane}}));
        }
        const auto removeOther = qScopeGuard([this, other] {
            if (!other.isEmpty())
                request("kanban/tasks/" + other, "DELETE", {});
        });
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("ready")->card(id), 5000);
        KanbanColumn* target = board.lane(lane);
        if (!other.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(target->card(other), 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(target->showsEmpty(), 5000);

        QPoint at;
        if (place == QLatin1String("header")) {
            at = target->mapTo(&board, QPoint(target->width() / 2, 12));
        } else if (place == QLatin1String("card")) {
            KanbanCard* card = target->card(other);
            at = card->mapTo(&board, QPoint(card->width() / 2, card->height() / 2));
        } else {
            // Well below the empty lane's box, in its column of the board.
            QWidget* row = target->parentWidget();
            const QPoint below(target->geometry().center().x(), row->height() - 20);
            QVERIFY(!target->geometry().contains(below));
            at = row->mapTo(&board, below);
        }

        KanbanCard* card = board.lane("ready")->card(id);
        QMimeData mime;
        mime.setData(kKanbanTaskMimeType, card->dragPayload());
        model.beginDrag(id);
        QCOMPARE(deliverDrop(&board, at, &mime), moves);
        if (moves) {
            QTRY_COMPARE_WITH_TIMEOUT(boardLiveStatus(model, id), lane, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!model.draggingTaskID(), 5000);
        } else {
            model.endDrag();
        }
        const std::optional<QJsonObject> stored = request("kanban/tasks/" + id, "GET", {});
        QVERIFY(stored);
        QCOMPARE(stored->value("status").toString(), moves ? lane : QStringLiteral("ready"));
    }

    void laneClearDeletesItsFinishedTasks()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        const QString first = createTask(QStringLiteral("Old report"));
        const QString second = createTask(QStringLiteral("Old scan"));
        for (const QString& id : {first, second})
            QVERIFY(request("kanban/tasks/" + id, "PATCH", QJsonObject{{"status", "done"}}));
        KanbanBoardView board(&model, false, std::nullopt);
        board.show();
        QTRY_COMPARE_WITH_TIMEOUT(board.lane("done")->cardOrder().size() >= 2, true, 5000);
        KanbanColumn* done = board.lane("done");
        done->clearButton()->click();
        QTRY_VERIFY(done->clearDialog());
        QVERIFY(done->clearDialog()->text().startsWith(QStringLiteral("Clear ")));
        done->clearDialog()->findChild<QPushButton*>("KanbanClearConfirmClear")->click();
        QTRY_VERIFY_WITH_TIMEOUT(done->cardOrder().isEmpty(), 5000);
        QVERIFY(done->showsEmpty());
        QVERIFY(!request("kanban/tasks/" + first, "GET", {}));
        model.stop();
    }

    void createSheetFilesATaskAndKeepsItsValuesOnFailure()
    {
        KanbanViewModel model;
        KanbanBoardView board(&model, true, std::nullopt);
        board.show();
        // Without a session the request fails: the sheet stays open with what was typed.
        board.newTaskButton()->click();
        QPointer<KanbanCreateSheet> sheet = board.createSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->createButton()->isEnabled());
        QCOMPARE(sheet->assigneeField()->text(), QStringLiteral("general"));
        QCOMPARE(sheet->priorityStepper()->value(), 3);
        sheet->titleField()->setText(QStringLiteral(" \t"));
        QVERIFY(!sheet->createButton()->isEnabled());
        sheet->titleField()->setText(QStringLiteral("Plan the offsite"));
        sheet->tagsField()->setText(QStringLiteral("team, q4,,"));
        sheet->priorityStepper()->setValue(12);
        QCOMPARE(sheet->priorityStepper()->value(), 9);
        sheet->createButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isCreating(), 5000);
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Plan the offsite"));
        sheet->reject();
        QTRY_VERIFY(!sheet);

        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        board.newTaskButton()->click();
        sheet = board.createSheet();
        QVERIFY(sheet);
        sheet->titleField()->setText(QStringLiteral("Plan the offsite"));
        sheet->bodyEditor()->setPlainText(QStringLiteral("Two days, near the lake"));
        sheet->tagsField()->setText(QStringLiteral("team, q4,,"));
        sheet->createButton()->click();
        QVERIFY(!sheet->createButton()->isEnabled()); // one request at a time
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 5000);
        QString id;
        for (const KanbanTask& task : model.tasks()) {
            if (task.title == QLatin1String("Plan the offsite"))
                id = task.id;
        }
        QVERIFY(!id.isEmpty());
        const std::optional<QJsonObject> stored = request("kanban/tasks/" + id, "GET", {});
        QVERIFY(stored);
        QCOMPARE(stored->value("tags").toArray().size(), 2);
        QCOMPARE(stored->value("body").toString(), QStringLiteral("Two days, near the lake"));
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("ready")->card(id), 5000);
        model.stop();
    }

    // Covering its window, the overlay keeps Tab and Shift+Tab among its own controls, and
    // Return, Enter or Space on "Back to Chat" close it without pressing anything beneath.
    void overlayKeepsTheKeysAndBackToChatTakesThem_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void overlayKeepsTheKeysAndBackToChatTakesThem()
    {
        QFETCH(int, key);
        QWidget window;
        window.resize(900, 500);
        auto* beneath = new QPushButton(QStringLiteral("Beneath"), &window);
        int pressedBeneath = 0;
        connect(beneath, &QPushButton::clicked, this, [&pressedBeneath] { ++pressedBeneath; });
        KanbanViewModel model;
        int dismissals = 0;
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [] { return QStringLiteral("thread-1"); };
        hooks.dismiss = [&dismissals] { ++dismissals; };
        auto* overlay = new KanbanPanelOverlay(&model, hooks, &window);
        overlay->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        overlay->raise();
        overlay->takeKeys();
        for (const Qt::Key step : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QList<QWidget*> stops;
            for (int press = 0; press < 6; ++press) {
                QTest::keyClick(QApplication::focusWidget(), step);
                stops << QApplication::focusWidget();
            }
            for (QWidget* stop : std::as_const(stops))
                QVERIFY2(stop && overlay->isAncestorOf(stop),
                         qPrintable(QStringLiteral("Tab stopped beneath the board on ") + (stop ? stop->objectName() : QString())));
            QVERIFY(stops.contains(overlay->backButton()));
            QVERIFY(stops.contains(overlay->conversationCheckBox()));
        }
        for (int press = 0; press < 6 && QApplication::focusWidget() != overlay->backButton(); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), overlay->backButton());
        QTest::keyClick(overlay->backButton(), Qt::Key(key));
        QCOMPARE(dismissals, 1);
        QCOMPARE(pressedBeneath, 0);
    }

    // As the board opens the keys go to a control a screen reader names, never to the layer: the
    // first card in lane order, or with no card the search field, or while the backend is not ready
    // the header's first control.
    void theOpenedBoardGivesTheKeysToAControl_data()
    {
        QTest::addColumn<bool>("backendReady");
        QTest::addColumn<QString>("threadID");
        QTest::addColumn<QStringList>("readyTasks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waiting, a conversation") << false << "thread-1" << QStringList() << "conversation";
        QTest::newRow("waiting, no conversation") << false << "" << QStringList() << "back";
        QTest::newRow("no task") << true << "thread-1" << QStringList() << "search";
        QTest::newRow("two tasks") << true << "thread-1" << QStringList{"Book the venue", "Send the invites"} << "first card";
    }
    void theOpenedBoardGivesTheKeysToAControl()
    {
        QFETCH(bool, backendReady);
        QFETCH(QString, threadID);
        QFETCH(QStringList, readyTasks);
        QFETCH(QString, expected);
        KanbanViewModel model;
        QStringList ids;
        const auto removeTasks = qScopeGuard([this, &ids] {
            for (const QString& id : std::as_const(ids))
                request("kanban/tasks/" + id, "DELETE", {});
        });
        if (backendReady) {
            // Only this row's tasks on the board.
            const std::optional<QJsonObject> left = request("kanban/tasks", "GET", {});
            QVERIFY(left);
            for (const QJsonValue& task : left->value("tasks").toArray())
                request("kanban/tasks/" + task.toObject().value("id").toString(), "DELETE", {});
            model.start(m_endpoint.get());
            QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
            for (const QString& title : std::as_const(readyTasks))
                ids << createTask(title);
            QTRY_COMPARE_WITH_TIMEOUT(model.tasks().size(), readyTasks.size(), 5000);
        }
        QWidget window;
        window.resize(1100, 560);
        auto* elsewhere = new QPushButton(QStringLiteral("Beneath"), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [threadID] { return threadID; };
        auto* overlay = new KanbanPanelOverlay(&model, hooks, &window);
        overlay->setGeometry(window.rect());
        overlay->show();
        overlay->raise();
        overlay->takeKeys();

        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused != overlay && overlay->isAncestorOf(focused));
        if (expected == "conversation") {
            QCOMPARE(focused, overlay->conversationCheckBox());
        } else if (expected == "back") {
            QCOMPARE(focused, overlay->backButton());
        } else if (expected == "search") {
            QCOMPARE(focused, overlay->board()->searchField());
        } else {
            KanbanColumn* lane = overlay->board()->lane("ready");
            QVERIFY(!lane->cardOrder().isEmpty());
            QCOMPARE(focused, lane->card(lane->cardOrder().first()));
        }
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(focused);
        QVERIFY(heard && !heard->text(QAccessible::Name).trimmed().isEmpty());
        QCOMPARE(overlay->focusPolicy(), Qt::NoFocus);
        const QStringList silent = AccessibleControls::focusableContainers(&window) + AccessibleControls::unnamedActionable(&window);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral("\n"))));
        model.stop();
    }

    // By keys alone a task goes to another lane: Tab reaches its card, which rings the focus, the
    // menu key or Shift+F10 (on the card or on its actions button) opens its menu there, and its
    // "Move to…" moves it.
    void aTaskIsMovedToAnotherLaneByKeys_data()
    {
        QTest::addColumn<bool>("onActions");
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("card, Shift+F10") << false << false;
        QTest::newRow("card, menu key") << false << true;
        QTest::newRow("actions button, Shift+F10") << true << false;
        QTest::newRow("actions button, menu key") << true << true;
    }
    void aTaskIsMovedToAnotherLaneByKeys()
    {
        QFETCH(bool, onActions);
        QFETCH(bool, menuKey);
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        KanbanBoardView board(&model, true, std::nullopt);
        board.resize(1200, 600);
        board.show();
        board.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&board));
        const QString id = createTask(QStringLiteral("Book the venue"));
        QVERIFY(!id.isEmpty());
        const auto removeTask = qScopeGuard([this, id] { request("kanban/tasks/" + id, "DELETE", {}); });
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("ready")->card(id), 5000);
        KanbanCard* card = board.lane("ready")->card(id);

        board.searchField()->setFocus(Qt::TabFocusReason);
        const auto inReadyLane = [&board] {
            QWidget* focused = QApplication::focusWidget();
            return qobject_cast<KanbanCard*>(focused) && board.lane("ready")->isAncestorOf(focused);
        };
        for (int press = 0; press < 40 && !inReadyLane(); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The lane's cards are one Tab stop; the arrows reach this one.
        for (int press = 0; press < 40 && inReadyLane() && QApplication::focusWidget() != card; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), card);
        QVERIFY(card->findChild<KeyboardFocusRing*>()->isShown());
        if (onActions) {
            QTest::keyClick(card, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), card->actionsButton());
        }
        QWidget* focused = QApplication::focusWidget();
        if (menuKey) {
            // As the window hands the menu key on: to the focus, at no point of the card.
            const QPoint middle(focused->width() / 2, focused->height() / 2);
            QContextMenuEvent press(QContextMenuEvent::Keyboard, middle, focused->mapToGlobal(middle));
            QApplication::sendEvent(focused, &press);
        } else {
            QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu->activeAction());
        QAction* move = nullptr;
        for (QAction* entry : menu->actions()) {
            if (entry->text() == QStringLiteral("Move to\u2026"))
                move = entry;
        }
        QVERIFY(move && move->menu());
        for (int press = 0; press < 10 && menu->activeAction() != move; ++press)
            QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction(), move);
        QTest::keyClick(menu, Qt::Key_Right);
        QTRY_COMPARE(QApplication::activePopupWidget(), move->menu());
        QMenu* lanes = move->menu();
        QStringList targets;
        for (QAction* entry : lanes->actions())
            targets << entry->text();
        QCOMPARE(targets, (QStringList{"Todo", "Blocked"}));
        for (int press = 0; press < 4 && (!lanes->activeAction() || lanes->activeAction()->text() != QStringLiteral("Blocked")); ++press)
            QTest::keyClick(lanes, Qt::Key_Down);
        QCOMPARE(lanes->activeAction()->text(), QStringLiteral("Blocked"));
        QTest::keyClick(lanes, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(boardLiveStatus(model, id), QStringLiteral("blocked"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(board.lane("blocked")->card(id), 5000);
        model.stop();
    }

    // Back to Chat rings the focus only while it has the keys; without them it is drawn as no
    // default button either, whose edge would look as if it held them.
    void backToChatRingsOnlyWithTheKeys_data() { addAppearanceRows(); }
    void backToChatRingsOnlyWithTheKeys()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [] { return QStringLiteral("thread-1"); };
        int dismissals = 0;
        hooks.dismiss = [&dismissals] { ++dismissals; };
        KanbanPanelOverlay overlay(&model, hooks);
        overlay.resize(900, 400);
        overlay.show();
        overlay.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&overlay));
        QPushButton* back = overlay.backButton();
        auto* ring = back->findChild<KeyboardFocusRing*>();
        QVERIFY(ring);
        overlay.conversationCheckBox()->setFocus(Qt::TabFocusReason);
        QVERIFY(!ring->isShown());
        QVERIFY(!back->isDefault());
        QTest::keyClick(overlay.conversationCheckBox(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), back);
        QVERIFY(ring->isShown());
        QTest::keyClick(back, Qt::Key_Return);
        QCOMPARE(dismissals, 1);
    }

    // Every stop of the board's Tab walk is a control that shows the focus, and the focus leaves
    // nothing of its mark behind on the screen.
    void everyStopOfTheBoardShowsTheFocus_data() { addAppearanceRows(); }
    void everyStopOfTheBoardShowsTheFocus()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [] { return QStringLiteral("thread-1"); };
        hooks.dismiss = [] {};
        QWidget window;
        window.resize(1100, 560);
        auto* overlay = new KanbanPanelOverlay(&model, hooks, &window);
        overlay->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        model.start(m_endpoint.get());
        QTRY_VERIFY(overlay->board());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        const QString id = createTask(QStringLiteral("Prune the hedge"));
        // The next row finds the lane as this one did.
        const auto removeTask = qScopeGuard([this, id] { request("kanban/tasks/" + id, "DELETE", {}); });
        QVERIFY(request("kanban/tasks/" + id, "PATCH", QJsonObject{{"status", "done"}}));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->board()->lane("done")->card(id), 5000);
        KanbanCard* hedge = overlay->board()->lane("done")->card(id);
        QToolButton* actions = hedge->actionsButton();
        // A done card is drawn shrunk, through an effect.
        QTRY_VERIFY_WITH_TIMEOUT(hedge->isShrunk() && hedge->completionShrink()->progress() >= 0.999, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(actions->isVisible(), 5000);

        const auto screenAround = [&window](QWidget* widget) {
            QScreen* screen = window.screen();
            const QRect area(widget->mapTo(&window, QPoint(-4, -4)), widget->size() + QSize(8, 8));
            return screen->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
        };
        overlay->backButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        for (int press = 0; press < 12; ++press) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (stops.contains(focused))
                break;
            stops << focused;
            const QImage withFocus = focused->grab().toImage();
            QTest::keyClick(focused, Qt::Key_Tab);
            QVERIFY2(focused->grab().toImage() != withFocus,
                     qPrintable(QStringLiteral("no focus mark on ") + focused->metaObject()->className() + " " + focused->accessibleName()));
        }
        // Earlier tests leave tasks of their own on the board.
        QList<QWidget*> controls{overlay->conversationCheckBox(), overlay->backButton(), overlay->board()->searchField()};
        for (KanbanColumn* lane : overlay->board()->findChildren<KanbanColumn*>())
            controls << lane->clearButton();
        for (KanbanCard* card : overlay->board()->findChildren<KanbanCard*>())
            controls << card << card->actionsButton();
        for (QWidget* stop : std::as_const(stops))
            QVERIFY2(controls.contains(stop), qPrintable(QStringLiteral("Tab stops on ") + stop->metaObject()->className() + " " + stop->accessibleName()));
        QVERIFY(stops.contains(hedge));
        QVERIFY(stops.contains(actions));
        // These two draw no focus of their own that shows: the ring is theirs.
        for (QWidget* plain : {static_cast<QWidget*>(overlay->backButton()), static_cast<QWidget*>(overlay->board()->searchField())}) {
            plain->setFocus(Qt::TabFocusReason);
            auto* ring = plain->findChild<KeyboardFocusRing*>();
            QVERIFY2(ring && ring->isShown(), plain->metaObject()->className());
        }
        // Once the focus has left the actions button of the shrunk card, the screen there is as before.
        overlay->backButton()->setFocus(Qt::TabFocusReason);
        QImage actionsBefore;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage now = screenAround(actions);
                const bool still = now == actionsBefore;
                actionsBefore = now;
                return still;
            }(),
            5000);
        actions->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(actions->findChild<KeyboardFocusRing*>()->isShown());
        QTRY_VERIFY(screenAround(actions) != actionsBefore);
        QTest::keyClick(actions, Qt::Key_Tab);
        QTRY_COMPARE(screenAround(actions), actionsBefore);
        model.stop();
    }

    void overlayWaitsForTheBackendThenShowsTheBoard_data() { addAppearanceRows(); }
    void overlayWaitsForTheBackendThenShowsTheBoard()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        QString selectedThreadID = QStringLiteral("  \n");
        int dismissals = 0;
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [&selectedThreadID] { return selectedThreadID; };
        hooks.dismiss = [&dismissals] { ++dismissals; };
        KanbanPanelOverlay overlay(&model, hooks);
        overlay.resize(1100, 560);
        overlay.show();
        QVERIFY(!overlay.board());
        QVERIFY(overlay.waitingMessage()->isVisible());
        QVERIFY(overlay.conversationCheckBox()->isHidden());
        QVERIFY(overlay.waitingMessage()->grab().save(shotPath("kanban-overlay-waiting-" + appearance.suffix())));

        selectedThreadID = QStringLiteral("thread-9");
        model.start(m_endpoint.get());
        QTRY_VERIFY(overlay.board());
        QVERIFY(overlay.board()->toolbar()->isHidden());
        QCOMPARE(overlay.board()->conversationThreadID(), std::optional<QString>("thread-9"));
        QVERIFY(overlay.conversationCheckBox()->isVisible());
        QVERIFY(!overlay.conversationCheckBox()->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        const QString id = createTask(QStringLiteral("Book the venue"));
        QTRY_VERIFY_WITH_TIMEOUT(overlay.board()->lane("ready")->card(id), 5000);
        QTest::qWait(700);
        QVERIFY(overlay.grab().save(shotPath("kanban-overlay-" + appearance.suffix())));

        // Escape closes it through its host, but not while one of its dialogs is open.
        QMessageBox dialog(&overlay);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dismissals, 0);
        dialog.hide();
        QTest::keyClick(overlay.backButton(), Qt::Key_Escape);
        QCOMPARE(dismissals, 1);
        model.stop();
        QTRY_VERIFY(!overlay.board());
    }
};

KAVO_TEST(TestKanbanBoardLive)
#include "TestKanbanBoardLive.moc"
