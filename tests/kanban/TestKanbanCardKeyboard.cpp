#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QToolButton>

// A card by keys: Tab reaches its actions button, and every stop of the card shows its focus.
class TestKanbanCardKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void actionsButtonIsReachedAndMarked()
    {
        KanbanViewModel model;
        TabWalkHost host{KavoLayout::Modern, QSize(360, 240)};
        auto* card = new KanbanCard(&model, &host);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Write the weekly report");
        task.status = QStringLiteral("todo");
        task.priority = 2;
        card->setTask(task);
        host.addPart(card);
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        bool reached = false;
        for (const TabStop& stop : stops)
            reached = reached || stop.widget == card->actionsButton();
        QVERIFY(reached);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }
};

KAVO_TEST(TestKanbanCardKeyboard)
#include "TestKanbanCardKeyboard.moc"
