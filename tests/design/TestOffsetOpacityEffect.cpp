#include "design/OffsetOpacityEffect.h"
#include "support/TestRegistry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

namespace {

// A tall striped widget that notes what it was asked to paint.
class PaintedStripes : public QWidget
{
public:
    using QWidget::QWidget;
    QList<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted.append(event->rect());
        QPainter painter(this);
        for (int y = 0; y < height(); y += 20)
            painter.fillRect(0, y, width(), 10, y % 40 == 0 ? QColor(200, 40, 40) : QColor(40, 40, 200));
        painter.drawText(QRect(0, 0, width(), 40), Qt::AlignCenter, QStringLiteral("Stripes"));
    }
};

} // namespace

class TestOffsetOpacityEffect : public QObject
{
    Q_OBJECT
private slots:
    // A widget far taller than its window is drawn faded and shifted, and only the part the
    // window shows is painted.
    void drawsThePaintedPartFadedAndShifted()
    {
        QWidget window;
        window.resize(300, 200);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        auto* stripes = new PaintedStripes(&window);
        stripes->setGeometry(10, 10, 280, 20000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // What the effect should look like: the plain stripes drawn at half opacity, lower.
        stripes->hide();
        QImage expected = window.grab().toImage();
        stripes->show();
        const QPixmap plain = stripes->grab(QRect(0, 0, 280, 200));
        {
            QPainter painter(&expected);
            painter.setOpacity(0.5);
            painter.drawPixmap(QPointF(10, 10 + 6), plain);
        }

        auto* effect = new OffsetOpacityEffect(stripes);
        effect->setOpacity(0.5);
        effect->setOffset(6);
        stripes->setGraphicsEffect(effect);
        stripes->painted.clear();
        window.repaint();
        QVERIFY(!stripes->painted.isEmpty());
        for (const QRect& rect : std::as_const(stripes->painted))
            QVERIFY2(rect.height() <= 200, qPrintable(QString::number(rect.height())));
        QCOMPARE(window.grab().toImage().convertToFormat(expected.format()), expected);
    }
};

KAVO_TEST(TestOffsetOpacityEffect)
#include "TestOffsetOpacityEffect.moc"
