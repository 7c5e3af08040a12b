#include "design/ReadingTabOrder.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// A window holding one part: a notice, then a scrolling column of rows above a field line, as a
// transcript stands between its notices and its composer.
class ReadingTabWindow : public QWidget
{
public:
    ReadingTabWindow()
    {
        auto* stack = new QVBoxLayout(this);
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        top = new QPushButton(QStringLiteral("Top"), this);
        stack->addWidget(top);
        part = new QWidget(this);
        auto* inPart = new QVBoxLayout(part);
        // A notice over the column, as an interrupted reply's stands over the transcript.
        banner = new QPushButton(QStringLiteral("Banner"), part);
        inPart->addWidget(banner);
        scroll = new QScrollArea(part);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(120);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        for (int i = 0; i < 6; ++i) {
            auto* row = new QPushButton(QStringLiteral("Row %1").arg(i), column);
            row->setFixedHeight(60);
            rows->addWidget(row);
            this->rows << row;
        }
        scroll->setWidget(column);
        inPart->addWidget(scroll);
        // Made before the rows it follows on screen, as a composer is made before the replies.
        field = new QPushButton(QStringLiteral("Field"), part);
        inPart->addWidget(field);
        stack->addWidget(part);
        resize(320, 300);
    }

    QPushButton* top;
    QWidget* part;
    QPushButton* banner;
    QScrollArea* scroll;
    QList<QPushButton*> rows;
    QPushButton* field;
};

class TestReadingTabOrder : public QObject
{
    Q_OBJECT
private slots:
    void scrolledControlsAreReadTogetherWhereTheirAreaStands_data()
    {
        QTest::addColumn<double>("scrolledTo");
        QTest::newRow("top") << 0.0;
        QTest::newRow("middle") << 0.5;
        QTest::newRow("end") << 1.0;
    }

    // Rows scrolled out of view, above or below it, are read with the others in their column,
    // after the notice over it and before the line under it: Tab passes the column once.
    void scrolledControlsAreReadTogetherWhereTheirAreaStands()
    {
        QFETCH(double, scrolledTo);
        ReadingTabWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = window.scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(int(bar->maximum() * scrolledTo));

        QList<QWidget*> expected{window.top, window.banner};
        for (QPushButton* row : std::as_const(window.rows))
            expected << row;
        expected << window.field;
        QCOMPARE(ReadingTabOrder::stops(&window, {window.part}), expected);
    }

    // Tab from the last row goes on to the line under the column, from there round the window,
    // and never back into the column before the window's other controls.
    void tabLeavesTheColumnAfterItsLastRow()
    {
        ReadingTabWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QScrollBar* bar = window.scroll->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);

        window.rows.last()->setFocus(Qt::TabFocusReason);
        QVERIFY(ReadingTabOrder::moveFocus(&window, {window.part}, true));
        QCOMPARE(QApplication::focusWidget(), window.field);
        bar->setValue(bar->maximum() / 2);
        QVERIFY(ReadingTabOrder::moveFocus(&window, {window.part}, true));
        QCOMPARE(QApplication::focusWidget(), window.top);
    }
};

KAVO_TEST(TestReadingTabOrder)
#include "TestReadingTabOrder.moc"
