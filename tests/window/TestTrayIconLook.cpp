#include "app/SourceTree.h"
#include "design/ColorContrast.h"
#include "support/TestRegistry.h"
#include "window/MenuBarStatusController.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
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

    // The installed glyphs a tray draws by name read the same way.
    void installedGlyphsReadOnAnyPanel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<int>("side");
        for (const char* name : {"kavo-tray", "kavo-tray-busy"}) {
            for (const int side : {16, 22, 44}) {
                QTest::addRow("%s white %d", name, side) << name << QColor(Qt::white) << side;
                QTest::addRow("%s dark grey %d", name, side) << name << QColor(0x30, 0x30, 0x30) << side;
                QTest::addRow("%s black %d", name, side) << name << QColor(Qt::black) << side;
            }
        }
    }
    void installedGlyphsReadOnAnyPanel()
    {
        QFETCH(QString, name);
        QFETCH(QColor, panel);
        QFETCH(int, side);
        const QIcon icon(sourceTreePath() + QStringLiteral("/packaging/icons/") + name + QStringLiteral(".svg"));
        QVERIFY(!icon.isNull());
        QVERIFY(trayIconBestContrast(icon, side, panel) >= 7.0);
    }

    // With the glyphs in the icon theme, the tray's icon carries their name beside its pixmaps
    // (what Qt's D-Bus tray sends as the item's icon name); without them, pixmaps only.
    void carriesTheInstalledName_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << "brain.head.profile" << false << "kavo-tray";
        QTest::newRow("subagents running") << "brain.head.profile.fill" << false << "kavo-tray-busy";
        QTest::newRow("in the panel's ink") << "brain.head.profile" << true << "kavo-tray";
    }
    void carriesTheInstalledName()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, tinted);
        QFETCH(QString, name);
        const std::optional<QColor> ink = tinted ? std::optional(QColor(Qt::white)) : std::nullopt;
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        QTemporaryDir icons;
        const QString apps = icons.filePath(QStringLiteral("hicolor/scalable/apps"));
        QVERIFY(QDir().mkpath(apps));
        QVERIFY(QFile::copy(sourceTreePath() + QStringLiteral("/packaging/icons/") + name + QStringLiteral(".svg"),
                            apps + QLatin1Char('/') + name + QStringLiteral(".svg")));
        QFile index(icons.filePath(QStringLiteral("hicolor/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                    "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        index.close();

        QIcon::setThemeSearchPaths({icons.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon named = MenuBarStatusController::trayIcon(symbol, ink);
        QIcon::setThemeSearchPaths({icons.filePath(QStringLiteral("none"))});
        const QIcon unnamed = MenuBarStatusController::trayIcon(symbol, ink);
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);

        QCOMPARE(MenuBarStatusController::trayIconName(symbol), name);
        QCOMPARE(named.name(), name);
        QVERIFY(unnamed.name().isEmpty());
        // Drawn the same either way: the name only goes to the tray.
        QCOMPARE(named.pixmap(22, 22).toImage(), unnamed.pixmap(22, 22).toImage());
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
