#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"
#include "support/EventTypeCounter.h"
#include "support/TestRegistry.h"

#include <QEvent>
#include <QLabel>
#include <QTest>

namespace {

QLabel* labelWithText(const QWidget* parent, const QString& text)
{
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

// A card restyles only when what its styles read changes: a busy board updates most cards in
// every batch of events, and a repolish of each would cost more than the frame.
class TestKanbanCardStyles : public QObject
{
    Q_OBJECT
private slots:
    void contentChangesKeepTheStylesAndPriorityRestyles()
    {
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("First title");
        task.status = QStringLiteral("todo");
        task.priority = 3;
        task.assignee = QStringLiteral("general");
        card.setTask(task);
        // Shown, so that its labels are polished and a new style sheet repolishes them.
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QLabel* chip = labelWithText(&card, QStringLiteral("P3"));
        QVERIFY(chip);
        const QString orange = chip->styleSheet();
        QVERIFY(!orange.isEmpty());
        EventTypeCounter counter(QEvent::StyleChange);
        chip->installEventFilter(&counter);

        task.title = QStringLiteral("Second title");
        task.status = QStringLiteral("in_progress");
        task.updatedAt = QStringLiteral("2030-01-01T12:00:01.000000Z");
        card.setTask(task);
        QCOMPARE(counter.count, 0);
        QVERIFY(card.visibleTexts().contains(QStringLiteral("Second title")));
        QCOMPARE(chip->styleSheet(), orange);

        task.priority = 1;
        card.setTask(task);
        QCOMPARE(chip->text(), QStringLiteral("P1"));
        QVERIFY(counter.count > 0);
        QVERIFY(chip->styleSheet() != orange);

        // New tags are styled as they come.
        task.tags = {QStringLiteral("urgent")};
        card.setTask(task);
        QLabel* tag = labelWithText(&card, QStringLiteral("urgent"));
        QVERIFY(tag);
        QVERIFY(!tag->styleSheet().isEmpty());
    }
};

KAVO_TEST(TestKanbanCardStyles)
#include "TestKanbanCardStyles.moc"
