#include "ThemePackFixture.h"
#include "design/ThemePackLoader.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTest>

namespace {
using Json = QJsonObject;

Json group(const char* name, const Json& tokens)
{
    return Json{{QLatin1String(name), tokens}};
}

Json merge(std::initializer_list<Json> parts)
{
    Json result;
    for (const Json& part : parts)
        for (auto it = part.begin(); it != part.end(); ++it)
            result.insert(it.key(), it.value());
    return result;
}
} // namespace

class TestThemeResolution : public QObject
{
    Q_OBJECT
private slots:
    void noPacksGivesStandardTheme()
    {
        ThemePackFixture fixture;
        auto loader = fixture.makeLoader();
        for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
            const ThemeResolution resolution = loader->resolveTheme("default", "default", appearance);
            QVERIFY(resolution.errors.isEmpty());
            QVERIFY(resolution.theme == KavoTheme::standard(appearance));
            QVERIFY(!resolution.theme.usesSurfaceTokens);
        }
    }

    void standardThemeValues()
    {
        const KavoTheme& theme = KavoTheme::standard();
        QCOMPARE(&theme, &KavoTheme::standard());
        QCOMPARE(theme.accent.base, QColor(110, 86, 232));
        QCOMPARE(theme.accent.base.alphaF(), 1.0f);
        QCOMPARE(theme.accent.onAccent, QColor(Qt::white));
        QVERIFY(!theme.usesSurfaceTokens);
        QVERIFY(theme.paper == KavoTheme::Paper{});
        QCOMPARE(theme.elevation.floating, (KavoTheme::Elevation::Shadow{8, 28, 0.22}));
        QCOMPARE(theme.glass.canvasTintFor(KavoAppearance::Light), 0.6);
        QCOMPARE(theme.glass.panelTintFor(KavoAppearance::Dark), 0.78);
        QCOMPARE(theme.radius.lg, 20.0);
        QCOMPARE(theme.typography.bodyLineHeight, 1.55);
        // Only the system colours differ between the two forms.
        KavoTheme dark = KavoTheme::standard(KavoAppearance::Dark);
        QVERIFY(dark != theme);
        dark.status = theme.status;
        dark.surface = theme.surface;
        dark.ink = theme.ink;
        QVERIFY(dark == theme);
        KavoTheme changed = theme;
        changed.usesSurfaceTokens = true;
        QVERIFY(changed != theme);
    }

    void layersAndErrors()
    {
        ThemePackFixture fixture;
        const Json defaultLight = merge({group("status", {{"ok", "#00AA00"}, {"warn", "#AA7700"}}),
                                         group("surface", {{"canvas", "#F0F0F0"}})});
        const Json defaultDark = group("status", {{"ok", "#00DD00"}});
        QVERIFY(fixture.writeBuiltInPack("default", ThemePackFixture::pack(defaultLight, defaultDark)));
        QVERIFY(fixture.writeUserPack("both", ThemePackFixture::pack(group("status", {{"ok", "#111111"}}),
                                                                     group("text", {{"inkSecondary", "#222222"}}))));
        QVERIFY(fixture.writeUserPack("darkonly", ThemePackFixture::pack({}, group("surface", {{"panel", "#333333"}}))));
        auto loader = fixture.makeLoader();

        // The "default" pack's own surfaces apply, yet the flag stays off.
        ThemeResolution resolution = loader->resolveTheme("default", "default", KavoAppearance::Light);
        QCOMPARE(resolution.theme.surface.canvas, QColor("#F0F0F0"));
        QVERIFY(!resolution.theme.usesSurfaceTokens);

        // Missing chosen pack: one error, the default pack over the fallbacks.
        resolution = loader->resolveTheme("ghost", "default", KavoAppearance::Light);
        QCOMPARE(resolution.errors.size(), 1);
        QCOMPARE(resolution.errors.first().errorDescription(), QStringLiteral("Theme pack “ghost” was not found."));
        QCOMPARE(resolution.theme.status.ok, QColor("#00AA00"));
        QCOMPARE(resolution.theme.status.info, KavoTheme::standard().status.info);
        QVERIFY(!resolution.theme.usesSurfaceTokens);

        // The chosen pack wins; tokens only the default sets come through.
        resolution = loader->resolveTheme("both", "both", KavoAppearance::Light);
        QVERIFY(resolution.errors.isEmpty());
        QCOMPARE(resolution.theme.status.ok, QColor("#111111"));
        QCOMPARE(resolution.theme.status.warn, QColor("#AA7700"));
        QVERIFY(!resolution.theme.usesSurfaceTokens);

        // Same pack in dark reads its dark half; ink alone turns the flag on.
        resolution = loader->resolveTheme("both", "both", KavoAppearance::Dark);
        QCOMPARE(resolution.theme.status.ok, QColor("#00DD00"));
        QCOMPARE(resolution.theme.ink.secondary, QColor("#222222"));
        QCOMPARE(resolution.theme.ink.primary, KavoTheme::standard(KavoAppearance::Dark).ink.primary);
        QVERIFY(resolution.theme.usesSurfaceTokens);

        // A dark-only pack used for light: no error, nothing of it applies.
        resolution = loader->resolveTheme("darkonly", "default", KavoAppearance::Light);
        QVERIFY(resolution.errors.isEmpty());
        QCOMPARE(resolution.theme.surface.panel, KavoTheme::standard().surface.panel);
        QVERIFY(!resolution.theme.usesSurfaceTokens);

        // A file that cannot be read is reported as unreadable.
        QDir().mkpath(fixture.userRoot() + "/dir/kavo-theme.json");
        resolution = loader->resolveTheme("default", "dir", KavoAppearance::Dark);
        QCOMPARE(resolution.errors.size(), 1);
        QCOMPARE(resolution.errors.first().kind(), ThemePackLoadError::Kind::Unreadable);
        QVERIFY(resolution.errors.first().errorDescription().startsWith("Theme pack could not be read: "));
    }

    // Paper and opacity rules of the built theme: default pack's light half, chosen pack's light half.
    void tokenRules_data()
    {
        QTest::addColumn<QJsonObject>("base");
        QTest::addColumn<QJsonObject>("chosen");
        QTest::addColumn<bool>("paperOn");
        QTest::addColumn<double>("warmth");
        QTest::addColumn<double>("vignette");
        QTest::addColumn<double>("floatingOpacity");
        QTest::addColumn<bool>("usesSurfaceTokens");
        const Json none;
        QTest::newRow("paper on without strengths") << none << group("paper", {{"enabled", true}}) << true << 0.5 << 0.35
                                                    << 0.22 << true;
        QTest::newRow("strengths without paper") << none << group("paper", {{"warmth", 0.9}}) << false << 0.0 << 0.0
                                                 << 0.22 << false;
        QTest::newRow("strengths clamped") << none << group("paper", {{"enabled", true}, {"warmth", 4}, {"vignette", -1}})
                                           << true << 1.0 << 0.0 << 0.22 << true;
        QTest::newRow("chosen false beats base true") << group("paper", {{"enabled", true}})
                                                      << group("paper", {{"enabled", false}}) << false << 0.0 << 0.0
                                                      << 0.22 << false;
        QTest::newRow("base paper only") << group("paper", {{"enabled", true}, {"warmth", 0.2}}) << none << true << 0.2
                                         << 0.35 << 0.22 << false;
        QTest::newRow("opacity above 1")
            << none << group("elevation", {{"floating", Json{{"shadowOpacity", 1.5}}}}) << false << 0.0 << 0.0 << 1.0
            << false;
        QTest::newRow("opacity below 0")
            << none << group("elevation", {{"floating", Json{{"shadowOpacity", -0.2}}}}) << false << 0.0 << 0.0 << 0.0
            << false;
    }

    void tokenRules()
    {
        QFETCH(QJsonObject, base);
        QFETCH(QJsonObject, chosen);
        QFETCH(bool, paperOn);
        QFETCH(double, warmth);
        QFETCH(double, vignette);
        QFETCH(double, floatingOpacity);
        QFETCH(bool, usesSurfaceTokens);
        ThemePackFixture fixture;
        if (!base.isEmpty())
            QVERIFY(fixture.writeBuiltInPack("default", ThemePackFixture::pack(base)));
        QVERIFY(fixture.writeUserPack("chosen", ThemePackFixture::pack(chosen.isEmpty() ? Json{{"x", 1}} : chosen)));
        const KavoTheme theme = fixture.makeLoader()->resolveTheme("chosen", "default", KavoAppearance::Light).theme;
        QCOMPARE(theme.paper.enabled, paperOn);
        QCOMPARE(theme.paper.warmth, warmth);
        QCOMPARE(theme.paper.vignette, vignette);
        QCOMPARE(theme.elevation.floating.opacity, floatingOpacity);
        QCOMPARE(theme.usesSurfaceTokens, usesSurfaceTokens);
    }

    void negativeShadowOffsetIsKept()
    {
        KavoThemeTokens tokens;
        tokens.elevationPanelY = -4;
        QCOMPARE(KavoTheme::fromTokens(tokens).elevation.panel.y, -4.0);
        QVERIFY(KavoTheme::fromTokens(KavoThemeTokens::empty()).glass == KavoTheme::standard().glass);
    }

    void repeatedResolutionReadsNoFile()
    {
        ThemePackFixture fixture;
        QVERIFY(fixture.writeBuiltInPack("default", ThemePackFixture::pack(group("status", {{"ok", "#010101"}}))));
        QVERIFY(fixture.writeUserPack("mine", ThemePackFixture::pack(group("status", {{"ok", "#020202"}}))));
        auto loader = fixture.makeLoader();
        loader->resolveTheme("mine", "mine", KavoAppearance::Light);
        const int reads = loader->fileReadCount();
        loader->resolveTheme("mine", "mine", KavoAppearance::Dark);
        loader->resolveTheme("mine", "default", KavoAppearance::Light);
        QCOMPARE(loader->fileReadCount(), reads);
    }
};

KAVO_TEST(TestThemeResolution)
#include "TestThemeResolution.moc"
