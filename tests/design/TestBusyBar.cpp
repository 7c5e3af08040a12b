#include "design/BusyBar.h"
#include "support/TestRegistry.h"

#include <QProgressBar>
#include <QSize>
#include <QTest>
#include <QWidget>

// A busy bar runs without end and shows no percentage, sized by its caller or at the size given.
class TestBusyBar : public QObject
{
    Q_OBJECT

private slots:
    void isIndeterminateWithoutText()
    {
        QWidget parent;
        QProgressBar* bar = makeBusyBar(&parent);
        QCOMPARE(bar->parentWidget(), &parent);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!bar->isTextVisible());
        QCOMPARE(bar->minimumSize(), QSize(0, 0));
        QCOMPARE(bar->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void takesAFixedSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("inline") << QSize(32, 8);
        QTest::newRow("centred") << QSize(160, 6);
    }

    void takesAFixedSize()
    {
        QFETCH(QSize, size);
        QWidget parent;
        QProgressBar* bar = makeBusyBar(size, &parent);
        QCOMPARE(bar->parentWidget(), &parent);
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!bar->isTextVisible());
        QCOMPARE(bar->minimumSize(), size);
        QCOMPARE(bar->maximumSize(), size);
    }
};

KAVO_TEST(TestBusyBar)
#include "TestBusyBar.moc"
