#include "settings/PluginDashboardView.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginStreamRecords.h"
#include "settings/PluginStreamsChart.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

namespace {

QJsonValue streamRecordsJson(const QByteArray& json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

QString controlValueText(const std::optional<ControlValue>& value)
{
    if (!value)
        return QStringLiteral("none");
    if (const bool* flag = std::get_if<bool>(&*value))
        return *flag ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    if (const qint64* whole = std::get_if<qint64>(&*value))
        return QStringLiteral("int:") + QString::number(*whole);
    if (const double* number = std::get_if<double>(&*value))
        return QStringLiteral("double:") + QString::number(*number);
    return QStringLiteral("text:") + std::get<QString>(*value);
}

PluginControl streamRecordsControl(const QByteArray& json)
{
    const QList<PluginControl> controls = parsePluginControls(streamRecordsJson("[" + json + "]"));
    return controls.isEmpty() ? PluginControl{} : controls.first();
}

} // namespace

// The live dashboard's records and readers, the plug-in detail record, the control value
// readers and the chart's smoothing.
class TestPluginStreamRecords : public QObject
{
    Q_OBJECT
private slots:
    void controlValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one is true") << QByteArray("1") << "bool:true";
        QTest::newRow("zero is false") << QByteArray("0") << "bool:false";
        QTest::newRow("boolean") << QByteArray("false") << "bool:false";
        QTest::newRow("two") << QByteArray("2") << "int:2";
        QTest::newRow("fraction") << QByteArray("0.25") << "double:0.25";
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << "double:1e+300";
        QTest::newRow("text") << QByteArray("\"fast\"") << "text:fast";
        QTest::newRow("null") << QByteArray("null") << "text:null";
        QTest::newRow("array") << QByteArray("[1]") << "text:[1]";
    }

    void controlValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(controlValueText(controlValueFromJSON(streamRecordsJson(json))), expected);
        QCOMPARE(controlValueText(controlValueFromJSON(std::nullopt)), QStringLiteral("none"));
    }

    void doubles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("expected"); // NaN: none
        QTest::newRow("number") << QByteArray("2.5") << 2.5;
        QTest::newRow("true") << QByteArray("true") << 1.0;
        QTest::newRow("spelled") << QByteArray("\"0.5\"") << 0.5;
        QTest::newRow("exponent") << QByteArray("\"1e3\"") << 1000.0;
        QTest::newRow("leading space") << QByteArray("\" 0.5\"") << qQNaN();
        QTest::newRow("trailing space") << QByteArray("\"0.5 \"") << qQNaN();
        QTest::newRow("word") << QByteArray("\"fast\"") << qQNaN();
        QTest::newRow("empty") << QByteArray("\"\"") << qQNaN();
        QTest::newRow("null") << QByteArray("null") << qQNaN();
    }

    void doubles()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, expected);
        const std::optional<double> read = doubleFromJSON(streamRecordsJson(json));
        if (std::isnan(expected))
            QVERIFY(!read);
        else
            QCOMPARE(read, std::optional<double>(expected));
    }

    void controls()
    {
        // One non-object element empties the whole list.
        QVERIFY(parsePluginControls(streamRecordsJson("[{\"id\":\"a\",\"type\":\"toggle\"}, \"x\"]")).isEmpty());
        QVERIFY(parsePluginControls(streamRecordsJson("{\"id\":\"a\"}")).isEmpty());

        const QList<PluginControl> controls = parsePluginControls(streamRecordsJson(
            "[{\"id\":\" speed \",\"type\":\" Slider \",\"min\":\"0.5\",\"max\":\" 9\",\"step\":2,\"default\":1},"
            " {\"id\":\"   \",\"type\":\"toggle\"},"
            " {\"id\":\"knob\",\"type\":\"dial\"},"
            " {\"id\":\"mode\",\"type\":\"select\",\"options\":[\" a \",\"\",\"b\"],\"default\":2,"
            "  \"style\":\"Destructive\",\"action_id\":\"\",\"confirm\":\"Sure?\",\"label\":\"\"}]"));
        QCOMPARE(controls.size(), 2);
        const PluginControl& slider = controls.at(0);
        QCOMPARE(slider.id, QStringLiteral("speed"));
        QCOMPARE(slider.type, QStringLiteral("slider"));
        QCOMPARE(slider.label, QStringLiteral("speed"));
        QCOMPARE(slider.min, std::optional<double>(0.5));
        QVERIFY(!slider.max);
        QCOMPARE(slider.step, std::optional<double>(2));
        QCOMPARE(controlValueText(slider.defaultValue), QStringLiteral("bool:true"));
        QCOMPARE(slider.style, QStringLiteral("default"));
        QVERIFY(!slider.actionID && !slider.confirm);
        const PluginControl& select = controls.at(1);
        QCOMPARE(select.options, QStringList({"a", "b"}));
        QCOMPARE(controlValueText(select.defaultValue), QStringLiteral("int:2"));
        QCOMPARE(select.style, QStringLiteral("destructive"));
        QCOMPARE(select.label, QStringLiteral("mode"));
        QCOMPARE(select.confirm, std::optional<QString>("Sure?"));
        QVERIFY(!select.actionID);
    }

    void metricSchema()
    {
        QVERIFY(parseMetricSchema(streamRecordsJson("[{\"key\":\"a\"}, 3]")).isEmpty());
        const JobMetricSchema schema = parseMetricSchema(streamRecordsJson(
            "[{\"key\":\" fps \",\"priority\":2.9},{\"key\":\"mem\",\"priority\":\"3\",\"label\":\"Memory\","
            "\"unit\":\"GB\",\"format\":\"bytes\",\"preferred_chart\":\"bar\"},{\"key\":\" \"},"
            "{\"key\":\"mem\",\"label\":\"Later\"}]"));
        QCOMPARE(schema.size(), 2);
        QCOMPARE(schema.value("fps").label, QStringLiteral("fps"));
        QCOMPARE(schema.value("fps").priority, 2);
        QCOMPARE(schema.value("fps").format, QStringLiteral("number"));
        QCOMPARE(schema.value("fps").preferredChart, QStringLiteral("line"));
        QCOMPARE(schema.value("mem").label, QStringLiteral("Later")); // a later item replaces
        QCOMPARE(schema.value("mem").priority, 100);
    }

    void capabilities()
    {
        const JobCapabilitiesDescriptor read = parseJobCapabilities(jsonObject(
            "{\"supports_pause\":1,\"supports_metrics\":true,\"supports_progress\":\"true\",\"supports_cancel\":2}"));
        QVERIFY(read.supportsPause && read.supportsMetrics);
        QVERIFY(!read.supportsProgress && !read.supportsCancel && !read.supportsRetry);
        QCOMPARE(parseJobCapabilities({}), JobCapabilitiesDescriptor{});
    }

    void metricFormats_data()
    {
        QTest::addColumn<QByteArray>("item"); // empty: no schema item
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no item") << QByteArray() << 12.345 << "12.35";
        QTest::newRow("percent") << QByteArray("{\"key\":\"k\",\"format\":\"Percent\"}") << 12.345 << "12.3%";
        QTest::newRow("bytes") << QByteArray("{\"key\":\"k\",\"format\":\"bytes\"}") << 1536.7 << "1536 bytes";
        QTest::newRow("bytes with unit") << QByteArray("{\"key\":\"k\",\"format\":\"bytes\",\"unit\":\"B\"}") << -2.5 << "-2 B";
        QTest::newRow("bytes not finite") << QByteArray("{\"key\":\"k\",\"format\":\"bytes\"}") << qInf() << "inf bytes";
        QTest::newRow("duration") << QByteArray("{\"key\":\"k\",\"format\":\"duration_s\"}") << 3.26 << "3.3s";
        QTest::newRow("rate") << QByteArray("{\"key\":\"k\",\"format\":\"rate\"}") << 3.0 << "3.00 /s";
        QTest::newRow("rate unit") << QByteArray("{\"key\":\"k\",\"format\":\"rate\",\"unit\":\"req/s\"}") << 3.0 << "3.00 req/s";
        QTest::newRow("number unit") << QByteArray("{\"key\":\"k\",\"unit\":\"GB\"}") << 0.5 << "0.50 GB";
        QTest::newRow("other format") << QByteArray("{\"key\":\"k\",\"format\":\"gauge\"}") << 0.5 << "0.50";
    }

    void metricFormats()
    {
        QFETCH(QByteArray, item);
        QFETCH(double, value);
        QFETCH(QString, expected);
        std::optional<JobMetricSchemaItem> schemaItem;
        if (!item.isEmpty())
            schemaItem = parseMetricSchema(streamRecordsJson("[" + item + "]")).value("k");
        QCOMPARE(formatMetricValue(schemaItem, value), expected);
    }

    void detailRecord()
    {
        QVERIFY(!PluginDetailInfo::parse({}));
        QVERIFY(!PluginDetailInfo::parse(jsonObject("{\"slug\":\"a\"}")));
        QVERIFY(!PluginDetailInfo::parse(jsonObject("{\"slug\":3,\"name\":\"A\"}")));
        const std::optional<PluginDetailInfo> bare = PluginDetailInfo::parse(jsonObject("{\"slug\":\"\",\"name\":\"\"}"));
        QVERIFY(bare);
        QCOMPARE(bare->version, QStringLiteral("?"));
        QCOMPARE(bare->author, QStringLiteral("Unknown"));
        QCOMPARE(bare->kind, QStringLiteral("general"));
        QVERIFY(!bare->apiVersion && !bare->tier0Override && !bare->approvedHash && !bare->currentHash
                && !bare->settingsSchema);
        QCOMPARE(bare->toolCount, 0);

        const std::optional<PluginDetailInfo> full = PluginDetailInfo::parse(jsonObject(
            "{\"slug\":\"w\",\"name\":\"W\",\"version\":2,\"author\":\"\",\"tier0_override\":false,"
            "\"load_warnings\":[\"a\",1],\"settings_schema\":null,\"settings\":null,\"tool_count\":4.0,"
            "\"api_version\":1.5,\"enabled\":1,\"permission_chips\":[\"network\"],\"runtime\":{\"state\":\"x\"}}"));
        QVERIFY(full);
        QCOMPARE(full->version, QStringLiteral("?"));
        QCOMPARE(full->author, QString());
        QCOMPARE(full->tier0Override, std::optional<bool>(false));
        QVERIFY(full->loadWarnings.isEmpty());
        QVERIFY(!full->settingsSchema);
        QVERIFY(full->settings.isEmpty());
        QCOMPARE(full->toolCount, 4);
        QCOMPARE(full->apiVersion, std::optional<QString>("1.5"));
        QVERIFY(full->enabled);
        QCOMPARE(full->permissionChips, QStringList{"network"});
        QCOMPARE(full->runtime.value("state").toString(), QStringLiteral("x"));

        QCOMPARE(PluginDetailInfo::parse(jsonObject("{\"slug\":\"a\",\"name\":\"A\",\"api_version\":3}"))->apiVersion,
                 std::optional<QString>("3"));
        QVERIFY(!PluginDetailInfo::parse(jsonObject("{\"slug\":\"a\",\"name\":\"A\",\"api_version\":\"\"}"))->apiVersion);
        QCOMPARE(PluginDetailInfo::parse(jsonObject("{\"slug\":\"a\",\"name\":\"A\",\"tool_count\":4.5}"))->toolCount, 0);
        QCOMPARE(PluginDetailInfo::parse(jsonObject("{\"slug\":\"a\",\"name\":\"A\",\"tool_count\":\"4\"}"))->toolCount, 0);
    }

    void shownControlValues_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QByteArray>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("expected");
        const QByteArray plainSlider("{\"id\":\"s\",\"type\":\"slider\"}");
        QTest::newRow("slider nothing") << plainSlider << QByteArray() << "0.00";
        QTest::newRow("slider min") << QByteArray("{\"id\":\"s\",\"type\":\"slider\",\"min\":10}") << QByteArray() << "10.00";
        QTest::newRow("slider spelled") << plainSlider << QByteArray("\"2.5\"") << "2.50";
        QTest::newRow("slider word, integer default")
            << QByteArray("{\"id\":\"s\",\"type\":\"slider\",\"default\":3}") << QByteArray("\"fast\"") << "3.00";
        QTest::newRow("slider true") << plainSlider << QByteArray("true") << "1.00";
        const QByteArray toggle("{\"id\":\"t\",\"type\":\"toggle\",\"default\":true}");
        QTest::newRow("toggle Yes") << toggle << QByteArray("\"Yes\"") << "on";
        QTest::newRow("toggle enabled") << toggle << QByteArray("\"enabled\"") << "off";
        QTest::newRow("toggle default") << toggle << QByteArray() << "on";
        QTest::newRow("toggle nothing") << QByteArray("{\"id\":\"t\",\"type\":\"toggle\"}") << QByteArray() << "off";
        QTest::newRow("toggle number") << QByteArray("{\"id\":\"t\",\"type\":\"toggle\"}") << QByteArray("5") << "on";
        const QByteArray select("{\"id\":\"m\",\"type\":\"select\",\"options\":[\"1\",\"2\",\"x\"],\"default\":\"zz\"}");
        QTest::newRow("select unknown") << select << QByteArray("\"nope\"") << "1";
        QTest::newRow("select integer not matched") << select << QByteArray("2") << "1";
        QTest::newRow("select stored") << select << QByteArray("\"x\"") << "x";
        QTest::newRow("select no options") << QByteArray("{\"id\":\"m\",\"type\":\"select\"}") << QByteArray() << "";
    }

    void shownControlValues()
    {
        QFETCH(QByteArray, control);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        const PluginControl read = streamRecordsControl(control);
        const std::optional<ControlValue> value =
            stored.isEmpty() ? std::nullopt : controlValueFromJSON(streamRecordsJson(stored));
        const std::optional<ControlValue> shown = value ? value : read.defaultValue;
        QString text;
        if (read.type == QLatin1String("slider"))
            text = QString::asprintf("%.2f", PluginDashboardView::sliderValue(shown, read));
        else if (read.type == QLatin1String("toggle"))
            text = PluginDashboardView::toggleValue(shown, read) ? QStringLiteral("on") : QStringLiteral("off");
        else
            text = PluginDashboardView::selectValue(shown, read);
        QCOMPARE(text, expected);
    }

    void smoothing()
    {
        const QList<QPointF> two{{0, 0}, {10, 5}};
        QCOMPARE(catmullRomPoints(two, 4), two);
        const QList<QPointF> samples{{0, 0}, {1000, 10}, {2000, 0}, {3000, 10}};
        const QList<QPointF> curve = catmullRomPoints(samples, 4);
        QCOMPARE(curve.size(), 3 * 4 + 1);
        // The curve passes through every sample, in order.
        for (int i = 0; i < samples.size(); ++i)
            QCOMPARE(curve.at(i * 4), samples.at(i));
        for (int i = 1; i < curve.size(); ++i)
            QVERIFY(curve.at(i).x() > curve.at(i - 1).x());
    }
};

KAVO_TEST(TestPluginStreamRecords)
#include "TestPluginStreamRecords.moc"
