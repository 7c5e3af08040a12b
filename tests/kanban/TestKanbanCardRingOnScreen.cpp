#include "design/CompletionShrink.h"
#include "design/KeyboardFocusRing.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// A card's focus ring as the screen shows it, on a real X server: what the window system keeps
// of partial repaints is what a person sees.
class TestKanbanCardRingOnScreen : public QObject
{
    Q_OBJECT
private:
    static QImage screenAround(QWidget* widget)
    {
        const QPoint corner = widget->mapToGlobal(QPoint(-6, -6));
        const QSize size = widget->size() + QSize(12, 12);
        return widget->screen()->grabWindow(0, corner.x(), corner.y(), size.width(), size.height()).toImage();
    }

private slots:
    // The done card is drawn shrunk: its actions button's ring is drawn whole there, as a full
    // repaint of the window draws it, and goes whole when the focus leaves.
    void ringOnAShrunkCardIsWhole_data() { addAppearanceRows(); }
    void ringOnAShrunkCardIsWhole()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* lane = new KanbanColumn(QStringLiteral("done"), &model, &window);
        layout->addWidget(lane);
        window.resize(320, 300);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Write the weekly report");
        task.status = QStringLiteral("done");
        task.priority = 2;
        lane->setTasks({task}, {}, false);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        KanbanCard* card = lane->card(task.id);
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->isShrunk() && card->completionShrink()->progress() >= 0.999, 10000);
        QToolButton* actions = card->actionsButton();
        const auto settled = [&actions] {
            QImage last;
            for (int look = 0; look < 100; ++look) {
                QTest::qWait(50);
                const QImage now = screenAround(actions);
                if (now == last)
                    return now;
                last = now;
            }
            return QImage();
        };
        const auto repainted = [&window, &settled] {
            window.repaint();
            return settled();
        };
        const QImage before = repainted();
        QVERIFY(!before.isNull());

        actions->setFocus(Qt::TabFocusReason);
        QVERIFY(actions->findChild<KeyboardFocusRing*>()->isShown());
        const QImage ringed = settled();
        QVERIFY(ringed != before);
        QCOMPARE(ringed, repainted());

        card->setFocus(Qt::TabFocusReason);
        QCOMPARE(settled(), repainted());
    }
};

KAVO_X11_TEST(TestKanbanCardRingOnScreen)
#include "TestKanbanCardRingOnScreen.moc"
