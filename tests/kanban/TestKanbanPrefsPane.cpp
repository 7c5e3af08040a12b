#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanPrefsPane.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// The Kanban settings pane against the stand-in's stored preferences.
class TestKanbanPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QJsonObject storedSection()
    {
        PreferencesViewModel reader;
        reader.setBackend(m_endpoint.get());
        QSignalSpy loaded(&reader, &PreferencesViewModel::preferencesLoadTokenChanged);
        reader.loadPreferences(m_endpoint.get());
        if (!loaded.wait(10000))
            return {};
        return reader.preferenceValue(QStringLiteral("_config_kanban"));
    }

    void seed(const QJsonObject& section)
    {
        PreferencesViewModel writer;
        writer.setBackend(m_endpoint.get());
        const QJsonObject changes{{"_config_kanban", section}};
        const std::optional<bool> saved = awaitTask<bool>([&writer, changes](CancelToken token) { return writer.saveAndWait(token, changes); });
        QVERIFY(saved.value_or(false));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void readingIsLenient_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("int") << QJsonValue(12) << qint64(12);
        QTest::newRow("text with blanks") << QJsonValue(" 12 ") << qint64(12);
        QTest::newRow("fraction") << QJsonValue(7.9) << qint64(7);
        QTest::newRow("no digits") << QJsonValue("soon") << qint64(5);
        QTest::newRow("bool") << QJsonValue(true) << qint64(5);
    }

    void readingIsLenient()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(qint64, shown);
        QCOMPARE(KanbanPrefsPane::integerValue(stored).value_or(5), shown);
    }

    void controlsWaitForTheLoadThenSaveTheWholeSection()
    {
        seed(QJsonObject{{"enabled", false}, {"tick_seconds", " 12 "}, {"retry_backoff_base_seconds", 600},
                         {"retry_backoff_cap_seconds", 600}, {"concurrency", QJsonObject{{"custom", 9}}},
                         {"unknown_key", "kept"}});
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        KanbanPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        // Before the first load every control shows its default and none can change it.
        QVERIFY(pane.enabledSwitch()->isChecked());
        QVERIFY(!pane.enabledSwitch()->isEnabled());
        QCOMPARE(pane.limitStepper("tick_seconds")->value(), 5);
        QCOMPARE(pane.concurrencyStepper("code_readonly")->value(), 4);
        QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        model.loadPreferences(m_endpoint.get());
        QVERIFY(loaded.wait(10000));
        QVERIFY(pane.enabledSwitch()->isEnabled());
        QVERIFY(!pane.enabledSwitch()->isChecked());
        QVERIFY(pane.offCaption()->isVisible());
        QCOMPARE(pane.limitStepper("tick_seconds")->value(), 12);

        pane.enabledSwitch()->click();
        QVERIFY(!pane.offCaption()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(pane.localStatus(), QStringLiteral("Saved."), 5000);
        // The cap never goes below the base.
        pane.setLocalStatus(QString());
        pane.limitStepper("retry_backoff_cap_seconds")->setValue(599);
        QCOMPARE(pane.limitStepper("retry_backoff_cap_seconds")->value(), 600);
        QTRY_COMPARE_WITH_TIMEOUT(pane.localStatus(), QStringLiteral("Saved retry_backoff_cap_seconds = 600."), 5000);
        pane.concurrencyStepper("triage")->setValue(5);
        QTRY_COMPARE_WITH_TIMEOUT(pane.localStatus(), QStringLiteral("Saved concurrency.triage = 5."), 5000);
        pane.limitStepper("retry_backoff_base_seconds")->setValue(700);
        QTRY_COMPARE_WITH_TIMEOUT(pane.localStatus(), QStringLiteral("Saved retry_backoff_base_seconds = 700."), 5000);

        const QJsonObject stored = storedSection();
        QCOMPARE(stored.value("enabled").toBool(false), true);
        QCOMPARE(stored.value("retry_backoff_cap_seconds").toInt(), 700);
        QCOMPARE(stored.value("concurrency").toObject().value("triage").toInt(), 5);
        QCOMPARE(stored.value("concurrency").toObject().value("custom").toInt(), 9);
        QCOMPARE(stored.value("unknown_key").toString(), QStringLiteral("kept"));
    }

    void meshSwitchSavesItsKeyInTheSection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("agent creation") << QStringLiteral("mesh_eligible_agent_creation");
        QTest::newRow("inbound") << QStringLiteral("surface_mesh_inbound");
    }

    void meshSwitchSavesItsKeyInTheSection()
    {
        QFETCH(QString, key);
        seed(QJsonObject{{key, false}, {"unknown_key", "kept"}});
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        KanbanPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        model.loadPreferences(m_endpoint.get());
        QVERIFY(loaded.wait(10000));
        QCheckBox* box = pane.meshSwitch(key);
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(pane.localStatus(), QStringLiteral("Saved."), 5000);
        const QJsonObject stored = storedSection();
        QCOMPARE(stored.value(key).toBool(false), true);
        QCOMPARE(stored.value("unknown_key").toString(), QStringLiteral("kept"));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        KanbanPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(620, 900);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.grab().save(shotPath("kanban-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKanbanPrefsPane)
#include "TestKanbanPrefsPane.moc"
