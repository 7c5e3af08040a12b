#include "design/SymbolIcon.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class TestSymbolIcon : public QObject
{
    Q_OBJECT
private slots:
    void bundledSymbols_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const char* name : {"xmark", "tray.fill", "terminal", "text.bubble", "circle.hexagongrid", "link",
                                 "list.bullet.rectangle.portrait", "puzzlepiece.extension", "rectangle.split.3x1",
                                 "ellipsis.circle", "eye", "point.3.connected.trianglepath.dotted", "square.grid.2x2",
                                 "folder.fill", "info.circle", "circle.fill", "bolt", "bolt.fill",
                                 "exclamationmark.triangle.fill"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void bundledSymbols()
    {
        QFETCH(QString, symbol);
        QVERIFY(SymbolIcon::hasBundledSymbol(symbol));
        const QIcon icon = SymbolIcon::icon(symbol);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(24, 24).toImage();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(painted > 10, qPrintable(symbol));
    }

    void tintRecolours()
    {
        const QPixmap pixmap = SymbolIcon::pixmap("circle.fill", QColor(200, 40, 40), 24);
        const QImage image = pixmap.toImage();
        const QColor centre = image.pixelColor(12, 12);
        QCOMPARE(centre.red(), 200);
        QCOMPARE(centre.green(), 40);
        const QImage dark = SymbolIcon::forAppearance("circle.fill", KavoAppearance::Dark).pixmap(24, 24).toImage();
        QVERIFY(dark.pixelColor(12, 12).lightness() > 180);
        const QImage light = SymbolIcon::forAppearance("circle.fill", KavoAppearance::Light).pixmap(24, 24).toImage();
        QVERIFY(light.pixelColor(12, 12).lightness() < 60);
    }

    // A symbol shown in another colour keeps its shape: only the tint changes, also at another
    // size and through a translucent colour.
    void anotherTintKeepsTheGlyph()
    {
        for (int size : {20, 13}) {
            const QImage red = SymbolIcon::pixmap("gearshape", QColor(200, 40, 40), size).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage blue = SymbolIcon::pixmap("gearshape", QColor(30, 60, 220), size).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage faint = SymbolIcon::pixmap("gearshape", QColor(30, 60, 220, 128), size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(blue.size(), red.size());
            QCOMPARE(faint.size(), red.size());
            int covered = 0;
            for (int y = 0; y < red.height(); ++y) {
                for (int x = 0; x < red.width(); ++x) {
                    const QRgb first = red.pixel(x, y);
                    const QRgb second = blue.pixel(x, y);
                    QCOMPARE(qAlpha(second), qAlpha(first));
                    QVERIFY(qAbs(qAlpha(faint.pixel(x, y)) - qAlpha(first) * 128 / 255) <= 1);
                    // Kept premultiplied, a faint pixel's colour comes back only roughly.
                    if (qAlpha(second) > 0) {
                        ++covered;
                        const int slack = 255 / qAlpha(second) + 1;
                        QVERIFY(qAbs(qRed(second) - 30) <= slack && qAbs(qGreen(second) - 60) <= slack
                                && qAbs(qBlue(second) - 220) <= slack);
                    }
                }
            }
            QVERIFY(covered > size);
        }
        // A round glyph stays round at each size it is asked for.
        for (int size : {20, 13}) {
            const QImage round = SymbolIcon::pixmap("circle.fill", QColor(30, 60, 220), size).toImage();
            for (int y = 0; y < round.height(); ++y)
                for (int x = 0; x < round.width(); ++x)
                    QVERIFY(qAbs(qAlpha(round.pixel(x, y)) - qAlpha(round.pixel(round.width() - 1 - x, round.height() - 1 - y))) <= 8);
        }
    }

    // A tinted icon's pixmap is its painted symbol, and a repeated request is the same pixmap.
    void tintedPixmapIsThePaintedSymbol_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("normal") << int(QIcon::Normal);
        QTest::newRow("disabled") << int(QIcon::Disabled);
        QTest::newRow("active") << int(QIcon::Active);
    }

    void tintedPixmapIsThePaintedSymbol()
    {
        QFETCH(int, mode);
        const QIcon icon = SymbolIcon::tinted("ellipsis.circle", QColor(60, 60, 67, 200));
        QImage painted(14, 14, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            icon.paint(&painter, QRect(0, 0, 14, 14), Qt::AlignCenter, QIcon::Mode(mode));
        }
        const QPixmap pixmap = icon.pixmap(QSize(14, 14), QIcon::Mode(mode));
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), painted);
        QCOMPARE(icon.pixmap(QSize(14, 14), QIcon::Mode(mode)).cacheKey(), pixmap.cacheKey());
    }

    void fallbackAndSafety()
    {
        QCOMPARE(SymbolIcon::themeIconName("terminal"), QStringLiteral("utilities-terminal"));
        QVERIFY(SymbolIcon::themeIconName("no.such.symbol").isEmpty());
        QVERIFY(!SymbolIcon::hasBundledSymbol("../legal/x"));
        QVERIFY(!SymbolIcon::hasBundledSymbol(""));
        QVERIFY(SymbolIcon::icon("no.such.symbol").isNull());
        // Cached: the same icon comes back.
        QCOMPARE(SymbolIcon::icon("xmark").cacheKey(), SymbolIcon::icon("xmark").cacheKey());
    }
};

KAVO_TEST(TestSymbolIcon)
#include "TestSymbolIcon.moc"
