#include "settings/AdvancedPrefsFormats.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The Advanced pane's readers and texts: times of day, number readers, metric rows and the
// result lines of the self-review and the skills lifecycle.
class TestAdvancedPrefsFormats : public QObject
{
    Q_OBJECT
private:
    static QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

private slots:
    void parseTimeOfDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("plain") << "7:05" << "07:05";
        QTest::newRow("plus sign") << "+7:05" << "07:05";
        QTest::newRow("short minute") << "9:5" << "09:05";
        QTest::newRow("last minute") << "23:59" << "23:59";
        QTest::newRow("midnight") << "00:00" << "00:00";
        QTest::newRow("hour 24") << "24:00" << "";
        QTest::newRow("minute 60") << "12:60" << "";
        QTest::newRow("one piece") << "12" << "";
        QTest::newRow("leading colon") << ":30" << "";
        QTest::newRow("seconds") << "12:30:15" << "";
        QTest::newRow("leading space") << " 7:05" << "";
        QTest::newRow("letter") << "7:5a" << "";
        QTest::newRow("negative") << "-1:00" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("beyond 64 bits") << "99999999999999999999:00" << "";
    }
    void parseTimeOfDay()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        const std::optional<QTime> time = ::parseTimeOfDay(text);
        QCOMPARE(time ? formatActiveHoursTime(*time) : QString(), formatted);
    }

    void numberReaders_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("number");
        // -999 / -999.5 mark "absent".
        QTest::newRow("integer") << QByteArray("{\"v\": 42}") << qint64(42) << 42.0;
        QTest::newRow("fraction") << QByteArray("{\"v\": 3.9}") << qint64(3) << 3.9;
        QTest::newRow("negative fraction") << QByteArray("{\"v\": -3.9}") << qint64(-3) << -3.9;
        QTest::newRow("large integer") << QByteArray("{\"v\": 9007199254740993}") << qint64(9007199254740993LL) << 9007199254740992.0;
        QTest::newRow("beyond 64 bits") << QByteArray("{\"v\": 1e300}") << qint64(-999) << 1e300;
        QTest::newRow("string") << QByteArray("{\"v\": \"3\"}") << qint64(-999) << -999.5;
        QTest::newRow("null") << QByteArray("{\"v\": null}") << qint64(-999) << -999.5;
        QTest::newRow("missing") << QByteArray("{}") << qint64(-999) << -999.5;
        QTest::newRow("bool") << QByteArray("{\"v\": true}") << qint64(-999) << -999.5;
    }
    void numberReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, integer);
        QFETCH(double, number);
        const QJsonObject holder = QJsonDocument::fromJson(json).object();
        const std::optional<QJsonValue> value = holder.contains("v") ? std::optional<QJsonValue>(holder.value("v")) : std::nullopt;
        QCOMPARE(advancedJSONInt(value).value_or(-999), integer);
        QCOMPARE(advancedJSONDouble(value).value_or(-999.5), number);
    }

    void capabilityRow_data()
    {
        QTest::addColumn<QByteArray>("metrics");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rate");
        QTest::newRow("computed rate") << QByteArray("{\"label\": \"Kanban tasks\", \"signals\": 6, \"successes\": 5}")
                                       << "Kanban tasks" << "83% (5/6)";
        QTest::newRow("given rate") << QByteArray("{\"signals\": 6, \"successes\": 5, \"success_rate\": 0.5}") << "task_plan"
                                    << "50% (5/6)";
        QTest::newRow("half away from zero") << QByteArray("{\"signals\": 8, \"successes\": 1, \"success_rate\": 0.125}")
                                             << "task_plan" << "13% (1/8)";
        QTest::newRow("two of three") << QByteArray("{\"signals\": 3, \"successes\": 2}") << "task_plan" << "67% (2/3)";
        QTest::newRow("rate without successes") << QByteArray("{\"signals\": 5, \"success_rate\": 0.8}") << "task_plan" << "80% (0/5)";
        QTest::newRow("no signals") << QByteArray("{\"signals\": 0, \"successes\": 3, \"success_rate\": 1}") << "task_plan"
                                    << QString::fromUtf8("\u2014");
        QTest::newRow("signals missing") << QByteArray("{\"successes\": 3}") << "task_plan" << QString::fromUtf8("\u2014");
        QTest::newRow("fractional counts") << QByteArray("{\"signals\": 4.7, \"successes\": 2.2}") << "task_plan" << "50% (2/4)";
        QTest::newRow("label of another type") << QByteArray("{\"label\": 3, \"signals\": 1, \"successes\": 1}") << "task_plan"
                                               << "100% (1/1)";
        QTest::newRow("endless rate") << QByteArray("{\"signals\": 1, \"success_rate\": 1e300}") << "task_plan"
                                      << QString::fromUtf8("\u2014");
    }
    void capabilityRow()
    {
        QFETCH(QByteArray, metrics);
        QFETCH(QString, label);
        QFETCH(QString, rate);
        const CapabilitySourceRow row = makeCapabilitySourceRow(QStringLiteral("task_plan"), QJsonDocument::fromJson(metrics).object());
        QCOMPARE(row.source, QStringLiteral("task_plan"));
        QCOMPARE(row.label, label);
        QCOMPARE(row.rateText, rate);
    }

    void capabilityRowOrder_data()
    {
        QTest::addColumn<QByteArray>("bySource");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("priority first") << QByteArray("{\"research\": {}, \"alpha\": {}, \"kanban\": {}, \"zeta\": {}}")
                                        << QStringList{"kanban", "research", "alpha", "zeta"};
        QTest::newRow("code-point order") << QByteArray("{\"zeta\": {}, \"Alpha\": {}}") << QStringList{"Alpha", "zeta"};
        QTest::newRow("one source not an object") << QByteArray("{\"kanban\": {}, \"zeta\": 3}") << QStringList{};
        QTest::newRow("not an object") << QByteArray("[1]") << QStringList{};
    }
    void capabilityRowOrder()
    {
        QFETCH(QByteArray, bySource);
        QFETCH(QStringList, order);
        const QJsonDocument document = QJsonDocument::fromJson(bySource);
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        QStringList sources;
        for (const CapabilitySourceRow& row : capabilitySourceRows(value))
            sources.append(row.source);
        QCOMPARE(sources, order);
    }

    void runNowMessage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray("{}") << "Wrote insights block. Opened 0 follow-up loops.";
        QTest::newRow("one loop with summary") << QByteArray("{\"open_loops\": 1, \"has_utility_text\": true}")
                                               << "Wrote insights block with utility-model summary. Opened 1 follow-up loop.";
        QTest::newRow("skipped wins") << QByteArray("{\"skipped\": \"busy\", \"error\": \"x\"}") << "Skipped: busy";
        QTest::newRow("error") << QByteArray("{\"error\": \"no ledger\"}") << "Error: no ledger";
        QTest::newRow("skipped not text") << QByteArray("{\"skipped\": 3, \"open_loops\": 2}")
                                          << "Wrote insights block. Opened 2 follow-up loops.";
        QTest::newRow("loops not an integer") << QByteArray("{\"open_loops\": 1.5}") << "Wrote insights block. Opened 0 follow-up loops.";
    }
    void runNowMessage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QCOMPARE(reflectionRunMessage(QJsonDocument::fromJson(reply).object()), message);
    }

    void lifecycleMessage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QByteArray("{\"last_counts\": {\"pending_rejected\": 0, \"scheduled_prompts_updated\": 0}}") << "";
        QTest::newRow("two and zero") << QByteArray("{\"last_counts\": {\"pending_rejected\": 2, \"scheduled_prompts_updated\": 0}}")
                                      << "Last lifecycle run: pending proposals auto-rejected 2, scheduled prompts updated 0.";
        QTest::newRow("one above zero") << QByteArray("{\"last_counts\": {\"pending_rejected\": -1, \"scheduled_prompts_updated\": 3}}")
                                        << "Last lifecycle run: pending proposals auto-rejected -1, scheduled prompts updated 3.";
        QTest::newRow("counts missing") << QByteArray("{}") << "";
    }
    void lifecycleMessage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QCOMPARE(skillsLifecycleMessage(QJsonDocument::fromJson(reply).object()), message);
    }

    void sourceRowAndSectionBool()
    {
        const WebhookSourceRow row = webhookSourceRow(object("{\"source\": \"github\", \"capability\": 5}"));
        QCOMPARE(row, (WebhookSourceRow{"github", "", "full_turn"}));
        QCOMPARE(webhookSourceRow(object("{\"capability\": \"notify_only\", \"created_at\": \"x\"}")),
                 (WebhookSourceRow{"", "x", "notify_only"}));
        const QJsonObject section = object("{\"one\": 1, \"zero\": 0, \"text\": \"true\", \"yes\": true}");
        QVERIFY(sectionBool(section, "one", false));
        QVERIFY(!sectionBool(section, "zero", true));
        QVERIFY(!sectionBool(section, "text", false));
        QVERIFY(sectionBool(section, "yes", false));
        QVERIFY(sectionBool(section, "missing", true));
    }

    void utilitySelection()
    {
        QCOMPARE(utilitySelectionFor("mlx-community/Qwen3.5-2B-4bit"), QStringLiteral("mlx-community/Qwen3.5-2B-4bit"));
        QCOMPARE(utilitySelectionFor("/home/me/models/tiny"), QStringLiteral("__custom_model__"));
        QCOMPARE(utilityModelCandidates().size(), 4);
        QCOMPARE(playwrightBrowserChoices().first().second, QStringLiteral("Bundled Chromium"));
    }

    void lastTraining_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << "   " << "Last background training: Never";
        QTest::newRow("fraction") << "2026-01-01T10:00:00.250Z" << "Last background training: 2 hours ago";
        QTest::newRow("zone with colon") << "2026-01-01T12:00:00+01:00" << "Last background training: 1 hour ago";
        QTest::newRow("future") << "2026-01-01T12:05:00Z" << "Last background training: in 5 minutes";
        QTest::newRow("date only") << "2026-01-01" << "Last background training: 2026-01-01";
        QTest::newRow("no zone") << " 2026-01-01T10:00:00 " << "Last background training: 2026-01-01T10:00:00";
    }
    void lastTraining()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(lastBackgroundTrainingText(stored, now), text);
    }

    void screenCaptureAccessTexts_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("text");
        QTest::newRow("X11") << int(ScreenCaptureRoute::x11)
                             << "Screen capture: allowed (this desktop needs no screen-recording permission).";
        QTest::newRow("Wayland") << int(ScreenCaptureRoute::portal)
                                 << "Screen capture: the desktop may ask you to allow each capture.";
        QTest::newRow("Wayland without screenshots")
            << int(ScreenCaptureRoute::none) << "Screen capture: unavailable (this desktop offers apps no screen capture).";
    }
    void screenCaptureAccessTexts()
    {
        QFETCH(int, route);
        QFETCH(QString, text);
        QCOMPARE(screenCaptureAccessText(ScreenCaptureRoute(route)), text);
    }
};

KAVO_TEST(TestAdvancedPrefsFormats)
#include "TestAdvancedPrefsFormats.moc"
