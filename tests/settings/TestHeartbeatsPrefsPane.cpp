#include "app/AwaitTask.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"
#include "settings/BackgroundListBox.h"
#include "settings/HeartbeatsPrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

// The Background pane against the stand-in's preferences, watchlist and feeds.
class TestHeartbeatsPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    QJsonObject stored() { return m_standin.stored(); }

    void seed(const QJsonObject& changes) { QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), changes), 200); }

    void loadInto(PreferencesViewModel& model) { QVERIFY(m_standin.load(model)); }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }

    void storedInterval_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("read"); // -1: nothing
        QTest::newRow("integer") << QJsonValue(45) << qint64(45);
        QTest::newRow("number") << QJsonValue(90.0) << qint64(90);
        QTest::newRow("digits as text") << QJsonValue("30") << qint64(-1);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
    }
    void storedInterval()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, read);
        QCOMPARE(HeartbeatsPrefsPane::storedInterval(value).value_or(-1), read);
    }

    void rowsFromEntries()
    {
        const QList<QJsonObject> entries{{{"id", "w1"}, {"url", "https://a.example/page"}, {"label", "A"}, {"last_checked_ts", "2026-01-02T03:04:05Z"}},
                                         {{"id", 3}, {"url", "https://b.example"}},
                                         {{"id", "w2"}, {"url", 5}}};
        const QList<BackgroundListBox::Item> rows = BackgroundListBox::items(entries, BackgroundListBox::Kind::Watchlist);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].lastChecked, QStringLiteral("2026-01-02T03:04:05Z"));
        QCOMPARE(rows[1].url, QString());
        QCOMPARE(BackgroundListBox::items(entries, BackgroundListBox::Kind::Feeds)[0].lastChecked, QString());
    }

    void loadingSavesNothingAndEditsSaveTheWholeSection()
    {
        seed(QJsonObject{{"idle_in_chat_tick_enabled", false},
                         {"_config_heartbeat", QJsonObject{{"standard_interval_minutes", 2000}, {"collector_interval_minutes", 45}}},
                         {"_config_deliverable_pipeline", QJsonObject{{"enabled", 0}}}});
        int notices = 0;
        QObject context;
        Notifications::addObserver(KavoNotification::idleTickConfigChanged, &context, [&notices](const Notification&) { ++notices; });
        PreferencesViewModel model;
        HeartbeatsPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(!pane.standardInterval()->isEnabled());
        loadInto(model);
        QTRY_VERIFY(pane.standardInterval()->isEnabled());
        QVERIFY(!pane.idleTickSwitch()->isChecked());
        QCOMPARE(pane.standardInterval()->value(), 2000);
        QVERIFY(pane.collectorSwitch()->isChecked());
        QCOMPARE(pane.collectorInterval()->value(), 45);
        QVERIFY(!pane.feedsSwitch()->isChecked());
        QVERIFY(pane.feedsInterval()->isHidden());
        QVERIFY(!pane.pipelineSwitch()->isChecked());
        QTest::qWait(300);
        QCOMPARE(notices, 0);
        QVERIFY(!stored().value("_config_heartbeat").toObject().contains("notification_sound"));

        pane.feedsSwitch()->setChecked(true);
        QVERIFY(!pane.feedsInterval()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("_config_heartbeat").toObject(),
                                  HeartbeatsPrefsPane::heartbeatSection(2000, true, 45, true, 60), 20000);
        pane.collectorSwitch()->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("_config_heartbeat").toObject().value("collector_interval_minutes").toInt(-1), 0, 20000);
        pane.idleTickSwitch()->setChecked(true);
        QCOMPARE(notices, 1);
        pane.pipelineSwitch()->setChecked(true);
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("_config_deliverable_pipeline").toObject(), (QJsonObject{{"enabled", true}}), 20000);
        QCOMPARE(stored().value("idle_in_chat_tick_enabled").toBool(), true);
    }

    // A step from an interval stored outside the range lands inside it, and saves.
    void stepsStayInTheirRange()
    {
        seed(QJsonObject{{"_config_heartbeat", QJsonObject{{"standard_interval_minutes", 2000}}}});
        PreferencesViewModel model;
        loadInto(model);
        HeartbeatsPrefsPane pane(&model, PreferencesEnvironment{});
        QCOMPARE(pane.standardInterval()->value(), 2000);
        pane.standardInterval()->stepUp();
        QCOMPARE(pane.standardInterval()->value(), 1440);
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("_config_heartbeat").toObject().value("standard_interval_minutes").toInt(), 1440,
                                  20000);
    }

    void watchlistAddAndRemove()
    {
        PreferencesViewModel model;
        loadInto(model);
        HeartbeatsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy reloaded(&pane, &HeartbeatsPrefsPane::listsReloaded);
        pane.show();
        QVERIFY(reloaded.wait(30000));
        BackgroundListBox* box = pane.watchlistBox();
        QVERIFY(box->shownItems().isEmpty());
        QVERIFY(!box->removeButton()->isEnabled());
        box->addButton()->click();
        QTRY_VERIFY(box->addSheet());
        QVERIFY(!box->sheetAddButton()->isEnabled());
        QTest::keyClicks(box->sheetURLField(), "  https://example.com/pricing  ");
        QTest::keyClicks(box->sheetLabelField(), "Pricing ");
        QSignalSpy changed(box, &BackgroundListBox::changeFinished);
        box->sheetAddButton()->click();
        QVERIFY(changed.wait(30000));
        QVERIFY(!box->addSheet());
        QCOMPARE(box->shownItems().size(), 1);
        QCOMPARE(box->shownItems()[0].url, QStringLiteral("https://example.com/pricing"));
        QCOMPARE(box->shownItems()[0].label, QStringLiteral("Pricing"));

        box->list()->item(0)->setSelected(true);
        QVERIFY(box->removeButton()->isEnabled());
        box->removeButton()->click();
        QVERIFY(changed.wait(30000));
        QVERIFY(box->shownItems().isEmpty());
        QCOMPARE(box->emptyText(), QStringLiteral("No pages on the watchlist."));
    }

    void aReloadOfTheSameListKeepsItsRows()
    {
        PreferencesViewModel model;
        loadInto(model);
        QVERIFY(awaitTask<PreferencesViewModel::ChangeResult>([&model](CancelToken token) {
                    return model.addWatchTarget(token, QStringLiteral("https://example.com/kept"), QStringLiteral("Kept"));
                }).value_or(PreferencesViewModel::ChangeResult{}).ok);
        HeartbeatsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy reloaded(&pane, &HeartbeatsPrefsPane::listsReloaded);
        pane.show();
        QVERIFY(reloaded.wait(30000));
        BackgroundListBox* box = pane.watchlistBox();
        QCOMPARE(box->list()->count(), 1);
        QListWidgetItem* row = box->list()->item(0);
        QCOMPARE(row->text(), QStringLiteral("Kept\nhttps://example.com/kept"));
        // A mark of the test's own: a row made again would not carry it.
        row->setData(Qt::UserRole + 1, QStringLiteral("kept"));

        // Neither the monitoring switch's text nor a reload of the same list makes the rows again.
        box->setMonitoringEnabled(true);
        QSignalSpy loaded(box, &BackgroundListBox::loaded);
        OwnedTask reload;
        reload.start([box](CancelToken token) { return box->load(token); });
        QVERIFY(loaded.wait(30000));
        QCOMPARE(box->list()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("kept"));

        const QString id = box->shownItems().value(0).id;
        QVERIFY(awaitTask<PreferencesViewModel::ChangeResult>([&model, id](CancelToken token) {
                    return model.removeWatchTarget(token, id);
                }).value_or(PreferencesViewModel::ChangeResult{}).ok);
        reload.start([box](CancelToken token) { return box->load(token); });
        QVERIFY(loaded.wait(30000));
        QCOMPARE(box->list()->count(), 0);
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        loadInto(model);
        HeartbeatsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy reloaded(&pane, &HeartbeatsPrefsPane::listsReloaded);
        pane.resize(620, 1100);
        pane.show();
        QVERIFY(reloaded.wait(30000));
        QVERIFY(pane.grab().save(shotPath("background-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestHeartbeatsPrefsPane)
#include "TestHeartbeatsPrefsPane.moc"
