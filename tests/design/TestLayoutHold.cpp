#include "design/LayoutHold.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Counts the layout passes of a widget's layout by the geometry it hands out.
class LayoutHoldColumn : public QWidget
{
public:
    explicit LayoutHoldColumn(int children)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < children; ++i) {
            auto* child = new QWidget(this);
            child->setFixedHeight(20);
            child->hide();
            column->addWidget(child);
            m_children.append(child);
        }
        column->addStretch(1);
    }
    const QList<QWidget*>& children() const { return m_children; }

private:
    QList<QWidget*> m_children;
};

} // namespace

// A layout held while a batch shows its children lays them out once afterwards; asked to, also
// when a layout request reached it while it was held.
class TestLayoutHold : public QObject
{
    Q_OBJECT

private slots:
    void childrenShownWhileHeldAreLaidOutAfter_data()
    {
        QTest::addColumn<bool>("requestDeliveredWhileHeld");
        QTest::newRow("request after the hold") << false;
        QTest::newRow("request during the hold") << true;
    }

    void childrenShownWhileHeldAreLaidOutAfter()
    {
        QFETCH(bool, requestDeliveredWhileHeld);
        LayoutHoldColumn column(5);
        column.resize(200, 200);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        {
            const LayoutHold held(&column, LayoutHold::Release::requestingLayout);
            QVERIFY(!column.layout()->isEnabled());
            for (QWidget* child : column.children())
                child->show();
            if (requestDeliveredWhileHeld)
                QCoreApplication::sendPostedEvents(&column, QEvent::LayoutRequest);
            // Held: the children have not been placed yet.
            QCOMPARE(column.children().at(4)->y(), 0);
        }
        QVERIFY(column.layout()->isEnabled());
        QTRY_COMPARE(column.children().at(4)->y(), 80);
        for (qsizetype i = 0; i < column.children().size(); ++i)
            QCOMPARE(column.children().at(i)->geometry(), QRect(0, int(i) * 20, 200, 20));
    }

    void aHoldInsideAnotherLeavesTheLayoutHeld()
    {
        LayoutHoldColumn column(1);
        {
            const LayoutHold outer(&column);
            {
                const LayoutHold inner(&column);
            }
            QVERIFY(!column.layout()->isEnabled());
        }
        QVERIFY(column.layout()->isEnabled());
    }
};

KAVO_TEST(TestLayoutHold)
#include "TestLayoutHold.moc"
