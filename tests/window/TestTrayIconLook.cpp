#include "design/ColorContrast.h"
#include "support/TestRegistry.h"
#include "window/MenuBarStatusController.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {
// The strongest contrast any pixel of `icon` at `side` reaches over a panel of `panel`.
double trayIconBestContrast(const QIcon& icon, int side, const QColor& panel)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(panel);
    {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, icon.pixmap(side, side));
    }
    double best = 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            best = std::max(best, ColorContrast::ratio(image.pixelColor(x, y), panel));
    return best;
}
} // namespace

class TestTrayIconLook : public QObject
{
    Q_OBJECT
private slots:
    // Without a word from the tray, the glyph shows on a light panel and on a dark one.
    void readsOnAnyPanel_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<int>("side");
        for (const int side : {16, 22, 32}) {
            QTest::addRow("white %d", side) << QColor(Qt::white) << side;
            QTest::addRow("light grey %d", side) << QColor(0xE8, 0xE8, 0xE8) << side;
            QTest::addRow("dark grey %d", side) << QColor(0x30, 0x30, 0x30) << side;
            QTest::addRow("black %d", side) << QColor(Qt::black) << side;
        }
    }
    void readsOnAnyPanel()
    {
        QFETCH(QColor, panel);
        QFETCH(int, side);
        const QIcon icon = MenuBarStatusController::trayIcon(QStringLiteral("brain.head.profile"), std::nullopt);
        QVERIFY(trayIconBestContrast(icon, side, panel) >= 7.0);
    }

    // The colour the tray asks for is the glyph's colour.
    void takesThePanelsInk()
    {
        const QIcon icon = MenuBarStatusController::trayIcon(QStringLiteral("circle.fill"), QColor(0x12, 0x90, 0x40));
        const QColor centre = icon.pixmap(24, 24).toImage().pixelColor(12, 12);
        QCOMPARE(centre.rgb(), QColor(0x12, 0x90, 0x40).rgb());
    }
};

KAVO_TEST(TestTrayIconLook)
#include "TestTrayIconLook.moc"
