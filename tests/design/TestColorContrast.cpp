#include "design/ColorContrast.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestColorContrast : public QObject
{
    Q_OBJECT
private slots:
    void ratios_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
        QTest::newRow("the least grey for text on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(0x76, 0x76, 0x76) << 4.54;
    }
    void ratios()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        QVERIFY(qAbs(ColorContrast::ratio(first, second) - ratio) < 0.01);
    }

    // Moved towards black on light grounds and white on dark ones, just as far as needed.
    void readableOn_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("minimum");
        QTest::newRow("pale blue on light") << QColor(0x5b, 0x9b, 0xf0) << QColor(0xee, 0xee, 0xee) << 4.5;
        QTest::newRow("dark blue on dark") << QColor(0x2f, 0x6f, 0xd6) << QColor(0x1c, 0x1c, 0x1f) << 4.5;
        QTest::newRow("already fine") << QColor(Qt::black) << QColor(Qt::white) << 4.5;
    }
    void readableOn()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, background);
        QFETCH(double, minimum);
        const QColor readable = ColorContrast::readableOn(color, background, minimum);
        QVERIFY(ColorContrast::ratio(readable, background) >= minimum);
        if (ColorContrast::ratio(color, background) >= minimum)
            QCOMPARE(readable, color);
        // Not further than a step past the minimum.
        QVERIFY(ColorContrast::ratio(readable, background) < minimum + 2.0 || ColorContrast::ratio(color, background) >= minimum);
    }

    void overBlends()
    {
        QColor half(Qt::black);
        half.setAlphaF(0.5f);
        const QColor grey = ColorContrast::over(half, Qt::white);
        QVERIFY(qAbs(grey.red() - 128) <= 1);
        QCOMPARE(grey.alpha(), 255);
    }
};

KAVO_TEST(TestColorContrast)
#include "TestColorContrast.moc"
