#include "design/StatusDot.h"
#include "support/TestRegistry.h"

#include <QColor>
#include <QImage>
#include <QTest>

// A status dot is a filled circle of its size in its colour, leaving its corners clear, and
// shows a new colour in place.
class TestStatusDot : public QObject
{
    Q_OBJECT

    static QImage painted(StatusDot& dot)
    {
        QImage image(dot.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        dot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

private slots:
    void paintsAFilledCircleOfItsSize_data()
    {
        QTest::addColumn<int>("diameter");
        QTest::addColumn<QColor>("color");
        QTest::newRow("6, red") << 6 << QColor(255, 59, 48);
        QTest::newRow("8, green") << 8 << QColor(52, 199, 89);
    }

    void paintsAFilledCircleOfItsSize()
    {
        QFETCH(int, diameter);
        QFETCH(QColor, color);
        StatusDot dot(color, diameter);
        QCOMPARE(dot.size(), QSize(diameter, diameter));
        QCOMPARE(dot.minimumSize(), dot.maximumSize());

        const QImage image = painted(dot);
        QCOMPARE(image.pixelColor(diameter / 2, diameter / 2), color);
        // The corners lie outside the circle: at most the edge's smoothing reaches them.
        QVERIFY(image.pixelColor(0, 0).alpha() < 32);
        QVERIFY(image.pixelColor(diameter - 1, diameter - 1).alpha() < 32);
    }

    void showsANewColourInPlace()
    {
        StatusDot dot(Qt::gray, 8);
        dot.setColor(QColor(255, 149, 0));
        QCOMPARE(dot.color(), QColor(255, 149, 0));
        QCOMPARE(painted(dot).pixelColor(4, 4), QColor(255, 149, 0));
    }
};

KAVO_TEST(TestStatusDot)
#include "TestStatusDot.moc"
