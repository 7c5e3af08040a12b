#include "design/ColorContrast.h"
#include "journeys/ScreenContrast.h"
#include "support/TestRegistry.h"

#include <QFont>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {
// A 160 × 40 area of `background` with `word` written in `ink`, antialiased, and a thin stroked
// glyph beside it.
QImage screenContrastSample(const QColor& ink, const QColor& background, const QString& word)
{
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!word.isEmpty()) {
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(20, 10, 120, 40), Qt::AlignLeft | Qt::AlignVCenter, word);
        painter.setPen(QPen(ink, 1.6));
        painter.drawEllipse(QRectF(150.3, 20.3, 15, 15));
    }
    return image;
}
} // namespace

class TestScreenContrast : public QObject
{
    Q_OBJECT
private slots:
    // The reading finds the ink, not its antialiased fringe, and judges it as a person would.
    void readsInkAgainstItsBackground_data()
    {
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("readableAsText");
        QTest::addColumn<bool>("readableAsGlyph");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << "Settings" << true << true;
        QTest::newRow("just enough grey") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << "General" << true << true;
        QTest::newRow("a shade too light") << QColor(0x80, 0x80, 0x80) << QColor(Qt::white) << "General" << false << true;
        QTest::newRow("white on light blue") << QColor(Qt::white) << QColor(0x30, 0x8c, 0xc6) << "Dark" << false << true;
        QTest::newRow("near black on black") << QColor(0x26, 0x26, 0x26) << QColor(0x1e, 0x1e, 0x1e) << "Models" << false << false;
        QTest::newRow("light on dark") << QColor(0xe0, 0xe0, 0xe0) << QColor(0x28, 0x28, 0x2a) << "Network" << true << true;
        QTest::newRow("nothing drawn") << QColor(Qt::black) << QColor(Qt::white) << QString() << false << false;
    }

    void readsInkAgainstItsBackground()
    {
        QFETCH(QColor, ink);
        QFETCH(QColor, background);
        QFETCH(QString, word);
        QFETCH(bool, readableAsText);
        QFETCH(bool, readableAsGlyph);
        const QImage screen = screenContrastSample(ink, background, word);
        const ScreenContrast::Reading text = ScreenContrast::read(screen, QRect(10, 5, 135, 50));
        QCOMPARE(text.background, background);
        if (!word.isEmpty()) {
            // Within a tenth of the true ratio: the fringe does not pull it down.
            const double truth = ColorContrast::ratio(ink, background);
            QVERIFY2(qAbs(text.ratio - truth) <= truth * 0.1, qPrintable(QStringLiteral("%1 vs %2").arg(text.ratio).arg(truth)));
        } else {
            QCOMPARE(text.ratio, 1.0);
        }
        QCOMPARE(text.ratio >= ScreenContrast::required(ScreenContrast::Kind::bodyText), readableAsText);
        const ScreenContrast::Reading glyph = ScreenContrast::read(screen, QRect(145, 15, 26, 26));
        QCOMPARE(glyph.ratio >= ScreenContrast::required(ScreenContrast::Kind::glyph), readableAsGlyph);
    }

    void segmentsTellApart_data()
    {
        QTest::addColumn<QColor>("chosen");
        QTest::addColumn<QColor>("other");
        QTest::addColumn<bool>("differ");
        QTest::newRow("accent on light grey") << QColor(110, 86, 232) << QColor(245, 245, 245) << true;
        QTest::newRow("accent on dark grey") << QColor(110, 86, 232) << QColor(50, 50, 52) << true;
        QTest::newRow("a shade darker") << QColor(40, 40, 42) << QColor(46, 46, 48) << false;
        QTest::newRow("sunken light") << QColor(225, 225, 225) << QColor(239, 239, 239) << false;
    }

    void segmentsTellApart()
    {
        QFETCH(QColor, chosen);
        QFETCH(QColor, other);
        QFETCH(bool, differ);
        QCOMPARE(ScreenContrast::visiblyDiffer(chosen, other), differ);
    }

    // A window's edge band with pure black in it, as a translucent window shows it with nothing
    // compositing it; black further in is its own drawing.
    void findsBlackEdges_data()
    {
        QTest::addColumn<QPoint>("black");
        QTest::addColumn<bool>("fault");
        QTest::newRow("corner") << QPoint(41, 31) << true;
        QTest::newRow("inside the band") << QPoint(50, 60) << true;
        QTest::newRow("within the window") << QPoint(90, 70) << false;
        QTest::newRow("outside the window") << QPoint(5, 5) << false;
    }
    void findsBlackEdges()
    {
        QFETCH(QPoint, black);
        QFETCH(bool, fault);
        QWidget window;
        window.setGeometry(40, 30, 120, 80);
        QImage screen(300, 200, QImage::Format_RGB32);
        screen.fill(QColor(240, 240, 240));
        screen.setPixel(black, qRgb(0, 0, 0));
        QCOMPARE(ScreenContrast::blackEdges(&window, screen).size(), fault ? 1 : 0);
    }
};

KAVO_TEST(TestScreenContrast)
#include "TestScreenContrast.moc"
