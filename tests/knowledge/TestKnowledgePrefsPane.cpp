#include "KnowledgeStandinFixture.h"

#include "app/AppCommands.h"
#include "app/PreferencesViewModel.h"
#include "knowledge/KnowledgePrefsPane.h"
#include "support/ReadyEndpoint.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// The Library settings pane: reading rules, section writes, the Firecrawl key's save and clear
// against the stand-in, and renders.
class TestKnowledgePrefsPane : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    bool loadInto(PreferencesViewModel& store)
    {
        QSignalSpy finished(&store, &PreferencesViewModel::loadFinished);
        store.loadPreferences(m_standin.endpoint());
        return finished.wait(20000) || finished.count() > 0;
    }
    QJsonObject storedSection()
    {
        return m_standin.call(QStringLiteral("preferences"), "GET").toObject().value(QStringLiteral("_config_knowledge")).toObject();
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("keySet");
        QTest::newRow("empty") << QByteArray("{}") << 200 << false;
        QTest::newRow("number set") << QByteArray("{\"firecrawl_api_key_set\":1,\"max_original_mb\":35.7}") << 35 << true;
        QTest::newRow("text set") << QByteArray("{\"firecrawl_api_key_set\":\"yes\",\"max_original_mb\":\"9\"}") << 200 << false;
    }
    void readingRules()
    {
        QFETCH(QByteArray, section);
        const QJsonObject object = QJsonDocument::fromJson(section).object();
        QTEST(KnowledgePrefsPane::knowledgeNumber(object), "megabytes");
        QTEST(KnowledgePrefsPane::firecrawlKeySet(object), "keySet");
        QCOMPARE(KnowledgePrefsPane::clampedMaxOriginal(2010), 2000);
        QCOMPARE(KnowledgePrefsPane::clampedMaxOriginal(-5), 1);
    }

    void writesNeverCarryTheKeyOrItsFlag()
    {
        const QJsonObject held{{"firecrawl_api_key_set", true}, {"store_originals", false}, {"firecrawl_api_key", "x"}};
        const QJsonObject written = KnowledgePrefsPane::sectionForWrite(held, QStringLiteral("automation_enabled"), true);
        QCOMPARE(written, (QJsonObject{{"store_originals", false}, {"automation_enabled", true}}));
        QCOMPARE(KnowledgePrefsPane::sectionForKeySave(held, QStringLiteral(" \n fc-1 \t"), false).value("firecrawl_api_key"),
                 QJsonValue("fc-1"));
        const QJsonObject clear = KnowledgePrefsPane::sectionForKeySave(held, QStringLiteral("  "), true);
        QVERIFY(clear.value("firecrawl_api_key_clear").toBool());
        QVERIFY(!clear.contains("firecrawl_api_key") && !clear.contains("firecrawl_api_key_set"));
        const QJsonObject unchanged = KnowledgePrefsPane::sectionForKeySave(held, QStringLiteral("  "), false);
        QVERIFY(!unchanged.contains("firecrawl_api_key_set") && !unchanged.contains("firecrawl_api_key_clear"));
    }

    void openLibraryInvokesTheInstalledCommand()
    {
        PreferencesViewModel store;
        AppCommands commands;
        QList<std::optional<QVariantMap>> requests;
        commands.onOpenKnowledgeLibrary = [&requests](const std::optional<QVariantMap>& request) { requests.append(request); };
        PreferencesEnvironment environment;
        environment.commands = &commands;
        KnowledgePrefsPane pane(&store, environment);
        auto* open = pane.findChild<QPushButton*>(QStringLiteral("knowledgeOpenLibrary"));
        QVERIFY(open);
        open->click();
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().has_value());
    }

    void defaultsOfAnEmptySection()
    {
        PreferencesViewModel store;
        KnowledgePrefsPane pane(&store, {});
        QVERIFY(pane.toggle("ambient_foreground_injection")->isChecked());
        QVERIFY(pane.toggle("store_originals")->isChecked());
        QCOMPARE(pane.maxOriginalStepper()->value(), 200);
        QVERIFY(!pane.toggle("firecrawl_remote_extraction")->isChecked());
        QVERIFY(!pane.toggle("firecrawl_remote_extraction")->isEnabled());
        QVERIFY(!pane.toggle("automation_enabled")->isChecked());
        QVERIFY(pane.toggle("auto_refresh_stale")->isChecked());
        QVERIFY(!pane.toggle("auto_refresh_stale")->isEnabled());
        QVERIFY(pane.clearButton()->isHidden());
        QCOMPARE(pane.keyField()->placeholderText(), QStringLiteral("Paste Firecrawl API key"));
    }

    // The switch outside the section: a toggle stores its key at once, a fresh load shows it.
    void outsideWorkspaceRoundTrip()
    {
        const QString key = QString::fromLatin1(KnowledgePrefsPane::outsideWorkspaceKey);
        const auto stored = [this, key] { return m_standin.call(QStringLiteral("preferences"), "GET").toObject().value(key); };
        PreferencesViewModel store;
        QVERIFY(loadInto(store));
        KnowledgePrefsPane pane(&store, {});
        QCheckBox* box = pane.toggle(key);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Allow adding documents outside workspace"));
        const bool before = box->isChecked();
        box->click();
        QCOMPARE(pane.allowDigestOutsideWorkspace(), !before);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QJsonValue(!before), 20000);
        PreferencesViewModel fresh;
        QVERIFY(loadInto(fresh));
        const KnowledgePrefsPane again(&fresh, {});
        QCOMPARE(again.toggle(key)->isChecked(), !before);
        QCOMPARE(again.allowDigestOutsideWorkspace(), !before);
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QJsonValue(before), 20000);
    }

    void keySaveAndClearAgainstTheBackend()
    {
        PreferencesViewModel store;
        QVERIFY(loadInto(store));
        KnowledgePrefsPane pane(&store, {});
        QSignalSpy finished(&pane, &KnowledgePrefsPane::firecrawlKeySaveFinished);

        pane.keyField()->setText(QStringLiteral("  fc-live-1 "));
        pane.saveFirecrawlKey();
        QVERIFY(finished.wait(20000));
        QVERIFY(pane.firecrawlApiKeySet());
        QCOMPARE(pane.automationStatus(), QStringLiteral("Saved."));
        QCOMPARE(pane.keyField()->text(), QString());
        QVERIFY(!pane.firecrawlKeyError());
        QCOMPARE(pane.keyField()->placeholderText(), QStringLiteral("Key on file — enter a new key to replace"));
        QVERIFY(pane.toggle("firecrawl_remote_extraction")->isEnabled());
        QVERIFY(!QJsonDocument(store.prefs()).toJson().contains("fc-live-1"));
        QVERIFY(storedSection().value("firecrawl_api_key_set").toBool());

        // A later flag write keeps the key on file and sends neither the key nor its flag.
        pane.toggle("automation_enabled")->click();
        QTRY_VERIFY_WITH_TIMEOUT(storedSection().value("automation_enabled").toBool(), 20000);
        QVERIFY(storedSection().value("firecrawl_api_key_set").toBool());
        QVERIFY(pane.toggle("watch_folders_enabled")->isEnabled());

        pane.clearFirecrawlKey();
        QVERIFY(finished.wait(20000));
        QVERIFY(!pane.firecrawlApiKeySet());
        QVERIFY(!pane.firecrawlKeyError());
        QVERIFY(!storedSection().value("firecrawl_api_key_set").toBool());
        QVERIFY(storedSection().value("automation_enabled").toBool());
    }

    void failedKeySaveKeepsTheTypedKey()
    {
        PreferencesViewModel store;
        const OwnedEndpoint gone = readyEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        store.setBackend(gone.get());
        KnowledgePrefsPane pane(&store, {});
        QSignalSpy finished(&pane, &KnowledgePrefsPane::firecrawlKeySaveFinished);
        pane.keyField()->setText(QStringLiteral("fc-typed"));
        pane.saveFirecrawlKey();
        QVERIFY(finished.wait(40000));
        QCOMPARE(pane.firecrawlKeyError(), std::optional<QString>("Could not save the Firecrawl key. Try again."));
        QCOMPARE(pane.keyField()->text(), QStringLiteral("fc-typed"));
        QVERIFY(pane.automationStatus().isEmpty());
        // A flag write the backend refused says nothing saved either.
        pane.toggle("store_originals")->click();
        QTest::qWait(50);
        QVERIFY(pane.automationStatus().isEmpty());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        PreferencesViewModel store;
        KnowledgePrefsPane pane(&store, {});
        pane.resize(560, 1400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("knowledge-prefs-") + appearance.suffix())));
    }

    // Each switch of the section: a toggle stores its key with the rest of the section as held,
    // "Saved." once the backend took it, and a fresh load shows it.
    void sectionSwitchRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        for (const char* key : {"ambient_foreground_injection", "store_originals", "firecrawl_remote_extraction",
                                "automation_enabled", "watch_folders_enabled", "heartbeat_stale_refresh_enabled",
                                "auto_refresh_stale"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void sectionSwitchRoundTrip()
    {
        QFETCH(QString, key);
        // Automation on and a key on file, so every switch can change.
        QVERIFY(m_standin.call(QStringLiteral("preferences"), "POST",
                               "{'_config_knowledge':{'automation_enabled':true,'firecrawl_api_key':'fc-rows','store_originals':true}}")
                    .isObject());
        PreferencesViewModel store;
        QVERIFY(loadInto(store));
        KnowledgePrefsPane pane(&store, {});
        QCheckBox* box = pane.toggle(key);
        QVERIFY(box);
        QVERIFY(box->isEnabled());
        const bool before = box->isChecked();
        box->click();
        QCOMPARE(box->isChecked(), !before);
        QTRY_COMPARE_WITH_TIMEOUT(storedSection().value(key), QJsonValue(!before), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(pane.automationStatus(), QStringLiteral("Saved."), 20000);
        QVERIFY(storedSection().value("firecrawl_api_key_set").toBool());
        if (key != u"store_originals")
            QVERIFY(storedSection().value("store_originals").toBool());
        PreferencesViewModel fresh;
        QVERIFY(loadInto(fresh));
        const KnowledgePrefsPane again(&fresh, {});
        QCOMPARE(again.toggle(key)->isChecked(), !before);
    }
};

KAVO_TEST(TestKnowledgePrefsPane)
#include "TestKnowledgePrefsPane.moc"
