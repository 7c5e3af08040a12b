#include "app/PreferencesViewModel.h"
#include "knowledge/KnowledgePrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QImage>
#include <QJsonObject>
#include <QTest>

// The Library pane's automation toggles against the stand-in: what cannot change looks so, and
// what can change is kept.
class TestLibraryAutomationToggles : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    QJsonObject storedSection() { return m_standin.stored().value(QStringLiteral("_config_knowledge")).toObject(); }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }

    void dependentTogglesLookDisabledUntilAutomationIsOn()
    {
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"),
                                {{"_config_knowledge", QJsonObject{{"automation_enabled", false},
                                                                   {"heartbeat_stale_refresh_enabled", false}}}}),
                 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        KnowledgePrefsPane pane(&store, {});
        pane.resize(700, 1200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCheckBox* stale = pane.toggle(QStringLiteral("heartbeat_stale_refresh_enabled"));
        QVERIFY(!stale->isEnabled());
        const QImage drawnDisabled = stale->grab().toImage();

        pane.toggle(QStringLiteral("automation_enabled"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(stale->isEnabled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(storedSection().value("automation_enabled").toBool(), 20000);
        QVERIFY2(stale->grab().toImage() != drawnDisabled, "the toggle looks the same disabled and enabled");

        stale->click();
        QTRY_VERIFY_WITH_TIMEOUT(storedSection().value("heartbeat_stale_refresh_enabled").toBool(), 20000);
        PreferencesViewModel fresh;
        QVERIFY(m_standin.load(fresh));
        const KnowledgePrefsPane again(&fresh, {});
        QVERIFY(again.toggle(QStringLiteral("heartbeat_stale_refresh_enabled"))->isChecked());
        QVERIFY(again.toggle(QStringLiteral("heartbeat_stale_refresh_enabled"))->isEnabled());
    }
};

KAVO_TEST(TestLibraryAutomationToggles)
#include "TestLibraryAutomationToggles.moc"
