#include "design/ThemePackLoader.h"
#include "ThemePackFixture.h"
#include "design/ApplicationPalette.h"
#include "design/ColorContrast.h"
#include "design/EffectiveAppearance.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "platform/FileReveal.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject statusOK(const char* color)
{
    return QJsonObject{{"status", QJsonObject{{"ok", color}}}};
}

// A fixture with a "default" pack and a user pack "night", and a controller over both.
struct ControllerFixture
{
    ThemePackFixture packs;
    std::unique_ptr<ThemePackLoader> loader;
    EffectiveAppearance appearance{false};

    explicit ControllerFixture(KavoAppearance system = KavoAppearance::Light)
    {
        packs.writeManifest(R"({"version": 1, "packs": [{"id": "default", "name": "Kavo"}]})");
        packs.writeBuiltInPack("default", ThemePackFixture::pack(statusOK("#0000A1"), statusOK("#0000D1")));
        packs.writeUserPack("night", ThemePackFixture::pack(statusOK("#0001A1"), statusOK("#0001D1"), "Night"));
        loader = packs.makeLoader();
        appearance.setSystemAppearance(system);
    }

    std::unique_ptr<ThemeController> makeController()
    {
        return std::make_unique<ThemeController>(*loader, nullptr, &appearance);
    }
};
} // namespace

class TestThemeController : public QObject
{
    Q_OBJECT
private slots:
    void initialState()
    {
        ControllerFixture fixture(KavoAppearance::Dark);
        auto controller = fixture.makeController();
        QCOMPARE(controller->appearance(), KavoAppearance::Dark);
        QCOMPARE(controller->theme().status.ok, QColor("#0000D1"));
        QCOMPARE(controller->lightPackId(), QStringLiteral("default"));
        QCOMPARE(controller->darkPackId(), QStringLiteral("default"));
        QCOMPARE(controller->availablePacks().size(), 2);
        QCOMPARE(controller->availablePacks().first().name, QStringLiteral("Kavo"));
        QCOMPARE(controller->availablePacks().last().source, ThemePackSummary::Source::User);
        QVERIFY(!controller->lightPackError() && !controller->darkPackError());
        QCOMPARE(ThemeController::current(), controller.get());
        QCOMPARE(ThemeController::currentTheme(), controller->theme());
    }

    void sanitizedPackID_data()
    {
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("none") << QVariant() << QVariant();
        QTest::newRow("empty") << QVariant("") << QVariant();
        QTest::newRow("spaces only") << QVariant("   \n") << QVariant();
        QTest::newRow("trimmed") << QVariant("  night\n") << QVariant("night");
        QTest::newRow("slash") << QVariant("a/b") << QVariant();
        QTest::newRow("two dots") << QVariant("a..b") << QVariant();
        QTest::newRow("too long") << QVariant(QString(65, 'x')) << QVariant();
    }

    void sanitizedPackID()
    {
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        const std::optional<QString> id = input.isValid() ? std::optional(input.toString()) : std::nullopt;
        const std::optional<QString> result = ThemeController::sanitizedPackID(id);
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected.toString());
    }

    void settingPackIDs()
    {
        ControllerFixture fixture;
        auto controller = fixture.makeController();
        QSignalSpy themes(controller.get(), &ThemeController::themeChanged);

        controller->setPackIDs(QStringLiteral("  night\n"), std::nullopt);
        QCOMPARE(controller->lightPackId(), QStringLiteral("night"));
        QCOMPARE(controller->darkPackId(), QStringLiteral("default"));
        QCOMPARE(controller->theme().status.ok, QColor("#0001A1"));
        QCOMPARE(themes.size(), 1);

        // The same ids again: nothing read, nothing published.
        const int reads = fixture.loader->fileReadCount();
        controller->setPackIDs(QStringLiteral("night"), QStringLiteral("default"));
        QCOMPARE(themes.size(), 1);
        QCOMPARE(fixture.loader->fileReadCount(), reads);

        // Invalid ids fall back to "default".
        controller->setPackIDs(QStringLiteral("../x"), QString());
        QCOMPARE(controller->lightPackId(), QStringLiteral("default"));
        QCOMPARE(themes.size(), 2);
        controller->setPackIDs(QStringLiteral("a/b"), QStringLiteral(""));
        QCOMPARE(themes.size(), 2);
    }

    void errorsBelongToTheirAppearance()
    {
        ControllerFixture fixture(KavoAppearance::Dark);
        auto controller = fixture.makeController();
        controller->setPackIDs(QStringLiteral("ghost"), QStringLiteral("night"));
        QVERIFY(!controller->darkPackError());
        QVERIFY(!controller->lightPackError());
        QCOMPARE(controller->theme().status.ok, QColor("#0001D1"));

        QSignalSpy appearances(controller.get(), &ThemeController::appearanceChanged);
        fixture.appearance.setSystemAppearance(KavoAppearance::Light);
        QTRY_COMPARE(appearances.size(), 1);
        QCOMPARE(controller->appearance(), KavoAppearance::Light);
        QCOMPARE(controller->lightPackError(), std::optional(QStringLiteral("Theme pack “ghost” was not found.")));
        QCOMPARE(controller->currentPackError(), controller->lightPackError());
        QCOMPARE(controller->theme().status.ok, QColor("#0000A1"));

        // Back to dark: the light error stays, describing the last light resolution.
        fixture.appearance.setSystemAppearance(KavoAppearance::Dark);
        QTRY_COMPARE(appearances.size(), 2);
        QVERIFY(!controller->darkPackError());
        QVERIFY(controller->lightPackError());
    }

    void appearanceChangesOnlyOnRealChange()
    {
        ControllerFixture fixture;
        auto controller = fixture.makeController();
        QSignalSpy themes(controller.get(), &ThemeController::themeChanged);
        QSignalSpy appearances(controller.get(), &ThemeController::appearanceChanged);
        fixture.appearance.setSystemAppearance(KavoAppearance::Light);
        fixture.appearance.setForcedAppearance(KavoAppearance::Dark);
        QTRY_COMPARE(appearances.size(), 1);
        QCOMPARE(themes.size(), 1);
        QCOMPARE(controller->theme().status.ok, QColor("#0000D1"));
        // The desktop turning dark under a forced dark changes nothing.
        fixture.appearance.setSystemAppearance(KavoAppearance::Dark);
        fixture.appearance.applyPreference(QStringLiteral("system"));
        QTest::qWait(20);
        QCOMPARE(appearances.size(), 1);
        QCOMPARE(themes.size(), 1);
    }

    // Qt's own widgets follow Kavo's appearance, not only the desktop's, and the desktop's
    // palette comes back when the application's controller goes.
    void applicationPaletteFollowsTheAppearance()
    {
        const QPalette desktop = QGuiApplication::palette();
        QCOMPARE(ApplicationPalette::appearanceOf(desktop), KavoAppearance::Light);
        ControllerFixture fixture(KavoAppearance::Dark);
        auto controller = fixture.makeController();
        QCOMPARE(ApplicationPalette::appearanceOf(QGuiApplication::palette()), KavoAppearance::Dark);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Highlight), controller->theme().accent.base);
        // Kavo's own palette is not mistaken for the desktop turning dark.
        QCOMPARE(ApplicationPalette::appearanceOf(ApplicationPalette::desktopPalette()), KavoAppearance::Light);

        fixture.appearance.setSystemAppearance(KavoAppearance::Light);
        QTRY_COMPARE(controller->appearance(), KavoAppearance::Light);
        // The desktop's own colours, except a selection whose text would not read on it (Qt's
        // own light blue under white), which takes the accent.
        const QPalette light = QGuiApplication::palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button})
            QCOMPARE(light.color(role), desktop.color(role));
        QVERIFY(ColorContrast::ratio(light.color(QPalette::Highlight), light.color(QPalette::HighlightedText)) >= 4.5);
        if (ColorContrast::ratio(desktop.color(QPalette::Highlight), desktop.color(QPalette::HighlightedText)) >= 4.5)
            QCOMPARE(light, desktop);
        else
            QCOMPARE(light.color(QPalette::Highlight), controller->theme().accent.base);

        fixture.appearance.setForcedAppearance(KavoAppearance::Dark);
        QTRY_COMPARE(ApplicationPalette::appearanceOf(QGuiApplication::palette()), KavoAppearance::Dark);
        controller.reset();
        QCOMPARE(QGuiApplication::palette(), desktop);
    }

    // A symbol icon made once takes the look in force each time it is drawn: after a switch to
    // dark the same icon draws light.
    void symbolIconsFollowTheLook()
    {
        ControllerFixture fixture(KavoAppearance::Light);
        auto controller = fixture.makeController();
        const QIcon icon = SymbolIcon::icon(QStringLiteral("circle.fill"));
        QVERIFY(icon.pixmap(24, 24).toImage().pixelColor(12, 12).lightness() < 80);
        fixture.appearance.setForcedAppearance(KavoAppearance::Dark);
        QTRY_COMPARE(controller->appearance(), KavoAppearance::Dark);
        const QColor dark = icon.pixmap(24, 24).toImage().pixelColor(12, 12);
        QVERIFY2(dark.lightness() > 180, qPrintable(dark.name()));
        // A selected row's glyph takes the highlight's text colour.
        const QColor selected = icon.pixmap(QSize(24, 24), QIcon::Selected).toImage().pixelColor(12, 12);
        QCOMPARE(selected.rgb(), QGuiApplication::palette().color(QPalette::HighlightedText).rgb());
    }

    void notificationAfterReleaseDoesNothing()
    {
        ControllerFixture fixture;
        auto controller = fixture.makeController();
        fixture.appearance.setSystemAppearance(KavoAppearance::Dark);
        controller.reset();
        QTest::qWait(10);
        QVERIFY(!ThemeController::current());
        QCOMPARE(ThemeController::currentTheme(), KavoTheme::standard());
    }

    void reloadReadsPacksAgain()
    {
        ControllerFixture fixture;
        auto controller = fixture.makeController();
        controller->setPackIDs(QStringLiteral("night"), QStringLiteral("night"));
        fixture.packs.writeUserPack("night", ThemePackFixture::pack(statusOK("#0002A1")));
        fixture.packs.writeUserPack("extra", ThemePackFixture::pack(statusOK("#0003A1")));
        controller->setPackIDs(QStringLiteral("default"), QStringLiteral("night"));
        controller->setPackIDs(QStringLiteral("night"), QStringLiteral("night"));
        QCOMPARE(controller->theme().status.ok, QColor("#0001A1")); // edited on disk, still cached

        QSignalSpy packs(controller.get(), &ThemeController::availablePacksChanged);
        controller->reloadPacks();
        QCOMPARE(packs.size(), 1);
        QCOMPARE(controller->availablePacks().size(), 3);
        QCOMPARE(controller->theme().status.ok, QColor("#0002A1"));

        QVERIFY(QDir(fixture.packs.userRoot() + "/night").removeRecursively());
        controller->reloadPacks();
        QCOMPARE(controller->lightPackId(), QStringLiteral("night"));
        QCOMPARE(controller->lightPackError(), std::optional(QStringLiteral("Theme pack “night” was not found.")));
        QCOMPARE(controller->theme().status.ok, QColor("#0000A1"));
    }

    void revealUserPacksFolder()
    {
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed += path; });
        EffectiveAppearance appearance(false);
        ThemePackLoader loader(QStringLiteral(":/"));
        ThemeController controller(loader, nullptr, &appearance);
        const QString expected = QDir::homePath() + "/.kavo/ThemePacks";
        QVERIFY(!QFileInfo::exists(expected));
        QCOMPARE(controller.revealUserPacksFolder(), std::optional(expected));
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(revealed, QStringList{expected});

        // A file where the folder should be: logged, nothing revealed, nothing returned.
        QVERIFY(QDir(QDir::homePath() + "/.kavo").removeRecursively());
        QVERIFY(ThemePackFixture::writeFile(QDir::homePath() + "/.kavo", "x"));
        revealed.clear();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^revealUserPacksFolder failed: "));
        QCOMPARE(controller.revealUserPacksFolder(), std::nullopt);
        QVERIFY(revealed.isEmpty());
        FileReveal::setHandlerForTesting({});
    }

    void bindThemeFollowsController()
    {
        ControllerFixture fixture;
        auto controller = fixture.makeController();
        QObject context;
        QList<QColor> seen;
        ThemeController::bindTheme(&context, [&seen](const KavoTheme& theme) { seen.append(theme.status.ok); });
        controller->setPackIDs(QStringLiteral("night"), std::nullopt);
        QCOMPARE(seen, (QList<QColor>{QColor("#0000A1"), QColor("#0001A1")}));
    }
};

KAVO_TEST(TestThemeController)
#include "TestThemeController.moc"
