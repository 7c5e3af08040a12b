#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/KeyboardFocusRing.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanDrawerRunsSection.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "support/EndpointJsonRequest.h"
#include "support/StandinBackend.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

namespace {

bool drawerKeyboardHasTask(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return true;
    }
    return false;
}

bool drawerKeyboardRingShown(QWidget* control)
{
    auto* ring = control->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly);
    return ring && ring->isShown();
}

// The board over the stand-in in an active window, the keys on a task's card in the Done lane.
struct ShownBoard
{
    explicit ShownBoard(StaticBackendEndpoint* endpoint) { model.start(endpoint); }

    bool showWithFocusOn(const QString& taskID)
    {
        if (!QTest::qWaitFor([&] { return drawerKeyboardHasTask(model, taskID); }, 5000))
            return false;
        board = new KanbanBoardView(&model, false, std::nullopt, &window);
        window.resize(1200, 700);
        board->resize(window.size());
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)
            || !QTest::qWaitFor([&] { return (card = board->lane("done")->card(taskID)) != nullptr; }, 5000))
            return false;
        card->setFocus(Qt::TabFocusReason);
        return true;
    }

    KanbanViewModel model;
    QWidget window;
    KanbanBoardView* board = nullptr;
    KanbanCard* card = nullptr;
};

} // namespace

// A task's details by keys: every stop in them shows its focus, and once they close the keys go
// back to the card they were opened from.
class TestKanbanDrawerKeyboard : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QString m_taskID;

    std::optional<QJsonObject> request(const QString& path, const QByteArray& method, const std::optional<QJsonObject>& body)
    {
        return endpointJsonRequest(m_endpoint.get(), path, method, body);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        // No dispatcher: the task stays where the test puts it.
        QVERIFY(request("preferences", "POST", QJsonObject{{"_config_kanban", QJsonObject{{"enabled", false}}}}));
        const std::optional<QJsonObject> created = request("kanban/tasks", "POST", QJsonObject{{"title", "Check disk usage"}});
        QVERIFY(created);
        m_taskID = created->value("id").toString();
        QVERIFY(request("test/kanban/run", "POST",
                        QJsonObject{{"task_id", m_taskID}, {"attempt", 1}, {"outcome", "completed"},
                                    {"summary", "Here is a short plan\n\n1. Look at what is there\n2. Change one thing"}}));
        QVERIFY(request("kanban/tasks/" + m_taskID, "PATCH", QJsonObject{{"status", "done"}}));
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void everyStopInTheDetailsShowsItsFocus()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(drawerKeyboardHasTask(model, m_taskID), 5000);
        TabWalkHost host{KavoLayout::Modern, QSize(540, 900)};
        auto* drawer = new KanbanTaskDrawer(&model, m_taskID, &host);
        host.addPart(drawer);
        QVERIFY(host.showActive());
        QTRY_COMPARE_WITH_TIMEOUT(drawer->runsSection()->runBoxes().size(), 1, 5000);
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        // And every one is heard by a name.
        for (const TabStop& stop : stops) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(stop.widget.data());
            QVERIFY2(element && !element->text(QAccessible::Name).isEmpty(), stop.widget->metaObject()->className());
        }
        model.stop();
    }

    // Left and Right step to the lane beside, an empty one too, heard by the lane's title.
    void arrowsStepBetweenLanes()
    {
        ShownBoard shown(m_endpoint.get());
        QVERIFY(shown.showWithFocusOn(m_taskID));
        KanbanViewModel& model = shown.model;
        KanbanBoardView* board = shown.board;
        KanbanCard* card = shown.card;
        const auto laneOfFocus = [board]() -> QString {
            for (const QString& status : KanbanBoardView::kLaneStatuses) {
                if (KanbanColumn* lane = board->lane(status); lane && lane->isAncestorOf(QApplication::focusWidget()))
                    return status;
            }
            return {};
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(laneOfFocus(), QStringLiteral("cancelled"));
        KanbanColumn* cancelled = board->lane("cancelled");
        QAccessibleInterface* lane = QAccessible::queryAccessibleInterface(cancelled);
        QCOMPARE(lane->role(), QAccessible::Grouping);
        QCOMPARE(lane->text(QAccessible::Name), QStringLiteral("Cancelled"));
        QVERIFY(cancelled->showsEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name), QStringLiteral("Empty"));
        QVERIFY(drawerKeyboardRingShown(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), card);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(laneOfFocus(), QStringLiteral("blocked"));
        model.stop();
    }

    void closingTheDetailsGivesTheKeysBackToTheCard_data()
    {
        QTest::addColumn<int>("openKey");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void closingTheDetailsGivesTheKeysBackToTheCard()
    {
        QFETCH(int, openKey);
        ShownBoard shown(m_endpoint.get());
        QVERIFY(shown.showWithFocusOn(m_taskID));
        KanbanViewModel& model = shown.model;
        KanbanBoardView* board = shown.board;
        KanbanCard* card = shown.card;
        QVERIFY(drawerKeyboardRingShown(card));
        QTest::keyClick(card, Qt::Key(openKey));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<KanbanTaskDrawer*>(board->drawer()), 5000);
        auto* drawer = qobject_cast<KanbanTaskDrawer*>(board->drawer());
        QTRY_VERIFY(!drawer->graphicsEffect());
        // The details take the keys, inside a panel named by the task.
        QTRY_VERIFY(QApplication::focusWidget() && drawer->isAncestorOf(QApplication::focusWidget()));
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(drawer);
        QCOMPARE(panel->role(), QAccessible::Pane);
        QCOMPARE(panel->text(QAccessible::Name), card->accessibleName());
        // Tab goes round the details only: the board beneath takes no keys while they are open.
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), step < 30 ? Qt::Key_Tab : Qt::Key_Backtab);
            // A covered control passed over hands the keys on at the next turn.
            QTRY_VERIFY(drawer->isAncestorOf(QApplication::focusWidget()));
        }
        // The keys reach "Close" and press it.
        drawer->closeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(drawer->closeButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!board->drawer(), 5000);
        QCOMPARE(QApplication::focusWidget(), card);
        QVERIFY(drawerKeyboardRingShown(card));
        // It holds once the details have gone for good.
        QTRY_VERIFY_WITH_TIMEOUT(!board->leavingDrawer(), 5000);
        QCOMPARE(QApplication::focusWidget(), card);
        model.stop();
    }
};

KAVO_TEST(TestKanbanDrawerKeyboard)
#include "TestKanbanDrawerKeyboard.moc"
