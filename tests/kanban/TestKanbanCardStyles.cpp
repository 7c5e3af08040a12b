#include "design/KavoFonts.h"
#include "design/WrappedTextLabel.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"
#include "support/EventTypeCounter.h"
#include "support/TestRegistry.h"

#include <QEvent>
#include <QFont>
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

    // The title is set in the subheadline size at medium weight, so a narrow lane's card keeps
    // more of it within its two lines.
    void titleUsesTheSubheadlineFont()
    {
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Write the quarterly report");
        task.status = QStringLiteral("done");
        task.priority = 3;
        task.assignee = QStringLiteral("general");
        card.setTask(task);
        card.setDragDisabled(true); // as its lane has a done card
        card.resize(138, card.heightForWidth(138));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        WrappedTextLabel* title = nullptr;
        for (WrappedTextLabel* label : card.findChildren<WrappedTextLabel*>()) {
            if (label->wholeText() == task.title)
                title = label;
        }
        QVERIFY(title);
        QCOMPARE(title->font().pixelSize(), KavoFonts::kSubheadlinePixelSize);
        QCOMPARE(title->font().weight(), QFont::Medium);
        QVERIFY2(title->shownText().contains(QStringLiteral("quarterly")), qPrintable(title->shownText()));
    }
};

KAVO_TEST(TestKanbanCardStyles)
#include "TestKanbanCardStyles.moc"
