#include "design/FocusInView.h"
#include "support/TestRegistry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <utility>

namespace {

constexpr int kFocusInViewRows = 20;
constexpr int kFocusInViewRowHeight = 100;

// A list that places its rows in its viewport itself, as the transcript does, and makes a row
// only when it first needs it: a row made during a pass stands at the viewport's corner until the
// pass places it.
class SelfPlacingRows : public QAbstractScrollArea
{
public:
    SelfPlacingRows()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedSize(220, 300);
    }

    // Makes row `index` (once) and answers its button.
    QPushButton* makeRow(int index)
    {
        if (!m_rows[index]) {
            auto* row = new QWidget(viewport());
            auto* button = new QPushButton(QStringLiteral("Row %1").arg(index), row);
            button->setGeometry(10, 40, 80, 20);
            row->show();
            m_rows[index] = row;
        }
        return m_rows[index]->findChild<QPushButton*>();
    }

    void placeRows()
    {
        const int top = verticalScrollBar()->value();
        for (int i = 0; i < kFocusInViewRows; ++i) {
            if (m_rows[i])
                m_rows[i]->setGeometry(0, i * kFocusInViewRowHeight - top, viewport()->width(), kFocusInViewRowHeight);
        }
    }

    // Run once inside the next pass, before the rows are placed.
    std::function<void()> duringNextPass;

protected:
    void scrollContentsBy(int, int) override
    {
        if (duringNextPass)
            std::exchange(duringNextPass, {})();
        placeRows();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        verticalScrollBar()->setRange(0, kFocusInViewRows * kFocusInViewRowHeight - viewport()->height());
        placeRows();
    }

private:
    QWidget* m_rows[kFocusInViewRows] = {};
};

bool focusInViewShownWhole(QAbstractScrollArea* scroll, QWidget* widget)
{
    return scroll->viewport()->rect().contains(QRect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size()));
}

} // namespace

// A control in a scrolling list that takes the keyboard focus ends in view.
class TestFocusInView : public QObject
{
    Q_OBJECT
private slots:
    void theFocusedControlEndsInView_data()
    {
        QTest::addColumn<bool>("madeDuringAPass");
        QTest::newRow("a row already placed") << false;
        // A row made and focused while the list lays its rows out (a row filled anew passes the
        // focus on) is where it ends up only once the pass has placed it.
        QTest::newRow("a row made while the rows are placed") << true;
    }

    void theFocusedControlEndsInView()
    {
        QFETCH(bool, madeDuringAPass);
        SelfPlacingRows list;
        keepFocusInView(&list);
        for (int i = 0; i < 3; ++i)
            list.makeRow(i);
        list.show();
        list.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        list.makeRow(0)->setFocus(Qt::TabFocusReason);
        QVERIFY(focusInViewShownWhole(&list, list.makeRow(0)));

        QPushButton* target = nullptr;
        if (madeDuringAPass) {
            list.duringNextPass = [&list, &target] {
                target = list.makeRow(15);
                target->setFocus(Qt::TabFocusReason);
            };
            list.verticalScrollBar()->setValue(kFocusInViewRowHeight); // the user scrolls a row
        } else {
            target = list.makeRow(15);
            list.placeRows();
            target->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(target);
        QCOMPARE(QApplication::focusWidget(), target);
        QTRY_VERIFY2(focusInViewShownWhole(&list, target),
                     qPrintable(QStringLiteral("the focused button stands at %1 in a viewport %2 high")
                                    .arg(target->mapTo(list.viewport(), QPoint(0, 0)).y())
                                    .arg(list.viewport()->height())));
    }
};

KAVO_TEST(TestFocusInView)
#include "TestFocusInView.moc"
