#include "ThemePackFixture.h"
#include "design/ThemePackLoader.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

#include <unistd.h>

Q_DECLARE_METATYPE(ThemePackLoadError)

namespace {
// JSON written with single quotes, so it reads cleanly in tables.
QByteArray js(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

const QString kQuoteOpen = QStringLiteral("“");
const QString kQuoteClose = QStringLiteral("”");

std::optional<ThemePackLoadError> loadError(const ThemePackLoadResult& result)
{
    if (const auto* error = std::get_if<ThemePackLoadError>(&result))
        return *error;
    return std::nullopt;
}

std::optional<ThemePackLoadError> parseError(const QByteArray& json)
{
    auto parsed = ThemePackLoader::parsePackJSON(json, QStringLiteral("pack"));
    if (const auto* error = std::get_if<ThemePackLoadError>(&parsed))
        return *error;
    return std::nullopt;
}

KavoThemeTokens parsedLight(const QByteArray& json)
{
    auto parsed = ThemePackLoader::parsePackJSON(json, QStringLiteral("pack"));
    if (const auto* pack = std::get_if<ThemePackFile>(&parsed))
        return pack->light;
    return {};
}
} // namespace

class TestThemePackLoader : public QObject
{
    Q_OBJECT
private slots:
    void packIDCheck_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "default" << true;
        QTest::newRow("all allowed characters") << "A_b.c-9" << true;
        QTest::newRow("leading underscore") << "_mine" << true;
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two dots") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("leading dash") << "-x" << false;
        QTest::newRow("space") << "my pack" << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9") << false;
    }

    void packIDCheck()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(ThemePackLoader::isValidPackID(id), valid);
        if (valid)
            return;
        ThemePackFixture fixture;
        const auto error = loadError(fixture.makeLoader()->loadPack(id));
        QVERIFY(error);
        QCOMPARE(error->kind(), ThemePackLoadError::Kind::InvalidId);
        QCOMPARE(error->errorDescription(),
                 QStringLiteral("Theme pack id ") + kQuoteOpen + id + kQuoteClose
                     + QStringLiteral(" contains characters outside a-z, A-Z, 0-9, dot, dash, or underscore."));
    }

    void errorTexts_data()
    {
        QTest::addColumn<ThemePackLoadError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalidId") << ThemePackLoadError::invalidId("a/b")
                                   << "Theme pack id “a/b” contains characters outside a-z, A-Z, 0-9, dot, dash, or underscore.";
        QTest::newRow("notFound") << ThemePackLoadError::notFound("nope") << "Theme pack “nope” was not found.";
        QTest::newRow("fileTooLarge") << ThemePackLoadError::fileTooLarge("big")
                                      << "Theme pack “big” exceeds the 256 KB size limit.";
        QTest::newRow("pathEscape") << ThemePackLoadError::pathEscape("out")
                                    << "Theme pack “out” resolves outside its trusted folder.";
        QTest::newRow("unreadable") << ThemePackLoadError::unreadable("Permission denied")
                                    << "Theme pack could not be read: Permission denied";
        QTest::newRow("malformedJSON") << ThemePackLoadError::malformedJSON("top-level object expected")
                                       << "Theme pack JSON is malformed: top-level object expected";
        QTest::newRow("unsupportedVersion") << ThemePackLoadError::unsupportedVersion(3)
                                            << "Theme pack version 3 is not supported by this build of Kavo.";
        QTest::newRow("invalidHex") << ThemePackLoadError::invalidHex("status.ok", "#abc")
                                    << "Theme pack value for status.ok is not a valid #RRGGBB/#RRGGBBAA color: #abc.";
    }

    void errorTexts()
    {
        QFETCH(ThemePackLoadError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
    }

    // Pack JSON → the first failure met, by kind and payload.
    void parseFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ThemePackLoadError>("expected");
        QTest::newRow("top level array") << QByteArray("[1, 2]")
                                         << ThemePackLoadError::malformedJSON("top-level object expected");
        QTest::newRow("no version") << QByteArray("{}") << ThemePackLoadError::unsupportedVersion(0);
        QTest::newRow("version 3") << QByteArray(js("{'version': 3}")) << ThemePackLoadError::unsupportedVersion(3);
        QTest::newRow("version as text") << QByteArray(js("{'version': '1'}")) << ThemePackLoadError::unsupportedVersion(0);
        QTest::newRow("version 0.9 truncates") << QByteArray(js("{'version': 0.9}"))
                                               << ThemePackLoadError::unsupportedVersion(0);
        QTest::newRow("light is a string") << QByteArray(js("{'version': 1, 'light': 'x'}"))
                                           << ThemePackLoadError::malformedJSON("light/dark must be objects");
        QTest::newRow("dark is null") << QByteArray(js("{'version': 1, 'dark': null}"))
                                      << ThemePackLoadError::malformedJSON("light/dark must be objects");
        QTest::newRow("three hex digits, kept as written")
            << QByteArray(js("{'version': 1, 'light': {'status': {'ok': ' #abc'}}}"))
            << ThemePackLoadError::invalidHex("status.ok", " #abc");
        QTest::newRow("number as colour") << QByteArray(js("{'version': 1, 'light': {'accent': {'base': 255}}}"))
                                          << ThemePackLoadError::invalidHex("accent.base", "255");
        QTest::newRow("no hash") << QByteArray(js("{'version': 1, 'dark': {'text': {'ink': '6E56E8'}}}"))
                                 << ThemePackLoadError::invalidHex("text.ink", "6E56E8");
        QTest::newRow("0x prefix") << QByteArray(js("{'version': 1, 'dark': {'surface': {'panel': '#0x1234'}}}"))
                                   << ThemePackLoadError::invalidHex("surface.panel", "#0x1234");
        QTest::newRow("signed") << QByteArray(js("{'version': 1, 'dark': {'surface': {'raised': '#+12345'}}}"))
                                << ThemePackLoadError::invalidHex("surface.raised", "#+12345");
        QTest::newRow("seven digits") << QByteArray(js("{'version': 2, 'light': {'elevation': {'floating': {'innerHighlight': '#1234567'}}}}"))
                                      << ThemePackLoadError::invalidHex("elevation.floating.innerHighlight", "#1234567");
        QTest::newRow("group order: status before accent")
            << QByteArray(js("{'version': 1, 'light': {'accent': {'base': 'bad'}, 'status': {'warn': true}}}"))
            << ThemePackLoadError::invalidHex("status.warn", "true");
        QTest::newRow("light before dark")
            << QByteArray(js("{'version': 1, 'dark': {'status': {'ok': 'x'}}, 'light': {'status': {'info': 'y'}}}"))
            << ThemePackLoadError::invalidHex("status.info", "y");
    }

    void parseFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(ThemePackLoadError, expected);
        const auto error = parseError(json);
        QVERIFY(error);
        QCOMPARE(error->errorDescription(), expected.errorDescription());
        QVERIFY(*error == expected);
    }

    void unparsableJSONIsMalformed()
    {
        const auto error = parseError("{\"version\": 1,");
        QVERIFY(error);
        QCOMPARE(error->kind(), ThemePackLoadError::Kind::MalformedJSON);
        QVERIFY(error->errorDescription().startsWith("Theme pack JSON is malformed: "));
        QVERIFY(!error->subject().isEmpty());
    }

    void colourForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("six digits") << "#6E56E8" << QColor(110, 86, 232);
        QTest::newRow("lower case") << "#6e56e8" << QColor(110, 86, 232);
        QTest::newRow("eight digits, alpha last, spaces around") << "  #FF000080 " << QColor(255, 0, 0, 128);
        QTest::newRow("line breaks trimmed") << "\n#00ff00FF\n" << QColor(0, 255, 0, 255);
        QTest::newRow("transparent") << "#12345600" << QColor(0x12, 0x34, 0x56, 0);
    }

    void colourForms()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        auto parsed = ThemePackLoader::parseHexColor(text, "status.ok");
        QVERIFY(std::holds_alternative<QColor>(parsed));
        const QColor color = std::get<QColor>(parsed);
        QCOMPARE(color, expected);
        QCOMPARE(color.spec(), QColor::Rgb);
    }

    void badNumbersAreDropped()
    {
        const KavoThemeTokens tokens = parsedLight(js("{'version': 1, 'light': {"
            "            'radius': {'sm': -1, 'md': '14', 'lg': 0},"
            "            'spacing': {'panelInset': 0, 'readingMeasure': 0},"
            "            'typography': {'bodySize': 0, 'bodyLineHeight': 1.4, 'secondarySize': -2},"
            "            'paper': {'enabled': 'true', 'warmth': 2.5, 'grain': null},"
            "            'elevation': {'panel': {'shadowY': -4, 'shadowBlur': '8'}, 'floating': 3},"
            "            'status': 7, 'unknown': {'x': 1}}}"));
        QCOMPARE(tokens.radiusSM, std::nullopt);
        QCOMPARE(tokens.radiusMD, std::nullopt);
        QCOMPARE(tokens.radiusLG, std::optional(0.0));
        QCOMPARE(tokens.spacingPanelInset, std::optional(0.0));
        QCOMPARE(tokens.spacingReadingMeasure, std::nullopt);
        QCOMPARE(tokens.typographyBodySize, std::nullopt);
        QCOMPARE(tokens.typographyBodyLineHeight, std::optional(1.4));
        QCOMPARE(tokens.typographySecondarySize, std::nullopt);
        QCOMPARE(tokens.paperEnabled, std::nullopt);
        QCOMPARE(tokens.paperWarmth, std::optional(2.5)); // clamped later, when the theme is built
        QCOMPARE(tokens.paperGrain, std::nullopt);
        QCOMPARE(tokens.elevationPanelY, std::optional(-4.0));
        QCOMPARE(tokens.elevationPanelBlur, std::nullopt);
        QCOMPARE(tokens.statusOK, std::nullopt);
    }

    void packFields()
    {
        auto parsed = ThemePackLoader::parsePackJSON(
            js("{'version': 2.7, 'id': 'other', 'name': '  Night Owl \n', 'dark': {'text': {'inkSecondary': '#101010'}}}"),
            "owl");
        QVERIFY(std::holds_alternative<ThemePackFile>(parsed));
        const ThemePackFile pack = std::get<ThemePackFile>(parsed);
        QCOMPARE(pack.id, QStringLiteral("owl"));
        QCOMPARE(pack.name, QStringLiteral("Night Owl"));
        QCOMPARE(pack.version, 2);
        QVERIFY(pack.light == KavoThemeTokens::empty());
        QCOMPARE(pack.dark.inkSecondary, std::optional(QColor(0x10, 0x10, 0x10)));

        auto unnamed = ThemePackLoader::parsePackJSON(js("{'version': 1, 'name': '   '}"), "plain");
        QCOMPARE(std::get<ThemePackFile>(unnamed).name, QStringLiteral("plain"));
    }

    void sizeCap()
    {
        ThemePackFixture fixture;
        QByteArray exact = js("{'version': 1}");
        exact.append(QByteArray(ThemePackLoader::maxPackFileSize - exact.size(), ' '));
        QCOMPARE(exact.size(), 262144);
        QVERIFY(fixture.writeUserPack("exact", exact));
        QVERIFY(fixture.writeUserPack("over", exact + ' '));
        auto loader = fixture.makeLoader();
        QVERIFY(std::holds_alternative<ThemePackFile>(loader->loadPack("exact")));
        const auto error = loadError(loader->loadPack("over"));
        QVERIFY(error);
        QVERIFY(*error == ThemePackLoadError::fileTooLarge("over"));
    }

    void containment()
    {
        ThemePackFixture fixture;
        QTemporaryDir outside;
        QVERIFY(ThemePackFixture::writeFile(outside.filePath("kavo-theme.json"), js("{'version': 1}")));
        // A pack folder that is a link to elsewhere, and a pack file that is one.
        QVERIFY(QFile::link(outside.path(), fixture.userRoot() + "/linked"));
        QDir().mkpath(fixture.userRoot() + "/filelink");
        QVERIFY(QFile::link(outside.filePath("kavo-theme.json"), fixture.userRoot() + "/filelink/kavo-theme.json"));
        // A link that stays inside the folder is fine.
        QVERIFY(fixture.writeUserPack("real", js("{'version': 1, 'name': 'Real'}")));
        QVERIFY(QFile::link(fixture.userRoot() + "/real", fixture.userRoot() + "/alias"));

        auto loader = fixture.makeLoader();
        QVERIFY(*loadError(loader->loadPack("linked")) == ThemePackLoadError::pathEscape("linked"));
        QVERIFY(*loadError(loader->loadPack("filelink")) == ThemePackLoadError::pathEscape("filelink"));
        QVERIFY(std::holds_alternative<ThemePackFile>(loader->loadPack("alias")));
    }

    void folderSwappedForLinkBeforeReadIsRefused()
    {
        ThemePackFixture fixture;
        QTemporaryDir outside;
        QVERIFY(ThemePackFixture::writeFile(outside.filePath("kavo-theme.json"),
                                            js("{'version': 1, 'light': {'accent': {'base': '#FF0000'}}}")));
        QVERIFY(fixture.writeUserPack("swap", js("{'version': 1}")));
        auto loader = fixture.makeLoader();
        const QString folder = fixture.userRoot() + "/swap";
        int swaps = 0;
        loader->setBeforeReadHook([&](const QString&) {
            ++swaps;
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link(outside.path(), folder));
        });
        const auto result = loader->loadPack("swap");
        QCOMPARE(swaps, 1);
        const auto error = loadError(result);
        QVERIFY(error);
        QVERIFY(*error == ThemePackLoadError::pathEscape("swap"));
        QVERIFY(!loader->hasCachedPack("swap"));
    }

    void notAFileIsAFileSystemError()
    {
        ThemePackFixture fixture;
        QDir().mkpath(fixture.userRoot() + "/odd/kavo-theme.json");
        auto loader = fixture.makeLoader();
        const auto result = loader->loadPack("odd");
        QVERIFY(std::holds_alternative<ThemePackFileSystemError>(result));
        QVERIFY(*loadError(loader->loadPack("missing")) == ThemePackLoadError::notFound("missing"));
    }

    void loadingCachesAndPrefersUserPacks()
    {
        ThemePackFixture fixture;
        QVERIFY(fixture.writeBuiltInPack("shared", ThemePackFixture::pack({}, {}, "Built in")));
        QVERIFY(fixture.writeUserPack("shared", ThemePackFixture::pack({}, {}, "Mine")));
        QVERIFY(fixture.writeUserPack("renamed", QByteArray(js("{'version': 1, 'id': 'elsewhere'}"))));
        auto loader = fixture.makeLoader();
        QCOMPARE(std::get<ThemePackFile>(loader->loadPack("shared")).name, QStringLiteral("Mine"));
        QCOMPARE(std::get<ThemePackFile>(loader->loadPack("renamed")).id, QStringLiteral("renamed"));
        const int reads = loader->fileReadCount();
        QVERIFY(std::holds_alternative<ThemePackFile>(loader->loadPack("shared")));
        QCOMPARE(loader->fileReadCount(), reads);
        // A failed load is tried again.
        QVERIFY(loadError(loader->loadPack("absent")));
        QVERIFY(loadError(loader->loadPack("absent")));
        QVERIFY(!loader->hasCachedPack("absent"));
    }

    void listing()
    {
        ThemePackFixture fixture;
        QVERIFY(fixture.writeManifest(js("{'version': 1, 'packs': ["
            "            {'id': 'zeta', 'name': ' zeta pack '}, {'id': 'Alpha'}, {'id': 'shared', 'name': 'Shared'},"
            "            {'id': 'zeta', 'name': 'again'}, {'id': '../up'}, {'id': 'nofile'}]}")));
        QVERIFY(fixture.writeBuiltInPack("zeta", ThemePackFixture::pack({})));
        QVERIFY(fixture.writeBuiltInPack("Alpha", ThemePackFixture::pack({})));
        QVERIFY(fixture.writeBuiltInPack("shared", ThemePackFixture::pack({})));
        QVERIFY(fixture.writeUserPack("shared", ThemePackFixture::pack({}, {}, "User copy")));
        QVERIFY(fixture.writeUserPack("bee", ThemePackFixture::pack({}, {}, "bee")));
        QVERIFY(fixture.writeUserPack("apple", ThemePackFixture::pack({}, {}, "Apple")));
        QVERIFY(fixture.writeUserPack("broken", QByteArray("{")));
        QVERIFY(fixture.writeUserPack(".hidden", ThemePackFixture::pack({})));
        QVERIFY(fixture.writeUserPack("bad id", ThemePackFixture::pack({})));
        QDir().mkpath(fixture.userRoot() + "/empty");

        auto loader = fixture.makeLoader();
        using Source = ThemePackSummary::Source;
        const QList<ThemePackSummary> expected{
            {"Alpha", "Alpha", Source::BuiltIn},      {"shared", "Shared", Source::BuiltIn},
            {"zeta", "zeta pack", Source::BuiltIn},   {"apple", "Apple", Source::User},
            {"bee", "bee", Source::User},             {"broken", "broken", Source::User},
        };
        QCOMPARE(loader->availablePacks(), expected);
        // Listing loaded the user packs, and it is cached.
        QVERIFY(loader->hasCachedPack("apple"));
        QVERIFY(fixture.writeUserPack("later", ThemePackFixture::pack({})));
        QCOMPARE(loader->availablePacks(), expected);
        loader->clearCaches();
        QCOMPARE(loader->availablePacks().size(), expected.size() + 1);
    }

    void faultyManifestListsNoBuiltInPacks_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::newRow("version 2") << QByteArray(js("{'version': 2, 'packs': [{'id': 'a'}]}"));
        QTest::newRow("no version") << QByteArray(js("{'packs': [{'id': 'a'}]}"));
        QTest::newRow("entry without id") << QByteArray(js("{'version': 1, 'packs': [{'id': 'a'}, {'name': 'x'}]}"));
        QTest::newRow("name not text") << QByteArray(js("{'version': 1, 'packs': [{'id': 'a', 'name': 3}]}"));
        QTest::newRow("not JSON") << QByteArray("packs: a");
    }

    void faultyManifestListsNoBuiltInPacks()
    {
        QFETCH(QByteArray, manifest);
        ThemePackFixture fixture;
        QVERIFY(fixture.writeManifest(manifest));
        QVERIFY(fixture.writeBuiltInPack("a", ThemePackFixture::pack({})));
        QVERIFY(fixture.makeLoader()->availablePacks().isEmpty());
    }

    void bundledPacks()
    {
        ThemePackLoader loader(QStringLiteral(":/"), QDir::temp().filePath("kavo-no-user-packs"));
        const QList<ThemePackSummary> packs = loader.availablePacks();
        QVERIFY(!packs.isEmpty());
        QCOMPARE(packs.first().id, QStringLiteral("default"));
        for (const ThemePackSummary& summary : packs) {
            const ThemePackLoadResult result = loader.loadPack(summary.id);
            QVERIFY2(std::holds_alternative<ThemePackFile>(result), qPrintable(summary.id));
            const ThemePackFile& pack = std::get<ThemePackFile>(result);
            QVERIFY(pack.light.surfaceCanvas && pack.dark.surfaceCanvas);
            QVERIFY(pack.light.inkPrimary && pack.dark.inkPrimary);
        }
    }
};

KAVO_TEST(TestThemePackLoader)
#include "TestThemePackLoader.moc"
