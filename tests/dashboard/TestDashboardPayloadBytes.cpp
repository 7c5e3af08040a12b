#include "dashboard/DashboardJsonTape.h"
#include "dashboard/DashboardTilePayload.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

// What the app did before: Qt's parser, then the decoder of Qt's values.
std::optional<DashboardTilePayload> payloadBytesByQt(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return DashboardTilePayload::fromJson(document.object());
}

QByteArray payloadBytesVitals(const QByteArray& members)
{
    return "{\"kind\":\"system_vitals\",\"state\":\"ok\",\"cpu_percent\":12.5," + members + "}";
}

// A vitals reply as the backend sends it: `samples` per history, `processes` rows.
QByteArray payloadBytesLargeVitals(int samples, int processes)
{
    QJsonObject history;
    int index = 0;
    for (const char* key : {"cpu", "gpu", "memory", "net_down_kbps", "net_up_kbps", "disk_read_kbps", "disk_write_kbps"}) {
        QJsonArray values;
        for (int i = 0; i < samples; ++i)
            values.append(std::round((30 + 10 * index + 20 * std::sin(i * 0.05) + (i * 7) % 13) * 10) / 10);
        history.insert(QLatin1String(key), values);
        ++index;
    }
    QJsonArray rows;
    for (int pid = 0; pid < processes; ++pid)
        rows.append(QJsonObject{{QStringLiteral("pid"), 1000 + pid},
                                {QStringLiteral("name"), QStringLiteral("process-%1").arg(pid)},
                                {QStringLiteral("cpu_percent"), (pid * 7) % 1000 / 10.0},
                                {QStringLiteral("memory_percent"), (pid * 3) % 400 / 10.0}});
    const QJsonObject payload{{QStringLiteral("version"), 1},
                              {QStringLiteral("kind"), QStringLiteral("system_vitals")},
                              {QStringLiteral("state"), QStringLiteral("ok")},
                              {QStringLiteral("cpu_percent"), 41.0},
                              {QStringLiteral("memory_used_gb"), 9.8},
                              {QStringLiteral("history"), history},
                              {QStringLiteral("processes"), rows}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

// Numbers in the forms a backend may print, from a fixed seed: shortest, rounded, scientific.
QByteArray payloadBytesNumberForms()
{
    QByteArray series;
    quint64 state = 0x9e3779b97f4a7c15ULL;
    const char* forms[] = {"%.17g", "%.3f", "%.1f", "%e", "%.0f", "%.15g"};
    char buffer[64];
    for (int i = 0; i < 6000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double scale = std::pow(10.0, int(state >> 59) % 24 - 14);
        const double value = double(state >> 11) / double(1ULL << 53) * scale * ((state & 1) ? -1 : 1);
        std::snprintf(buffer, sizeof buffer, forms[i % 6], value);
        series += (i ? "," : "") + QByteArray(buffer);
    }
    return payloadBytesVitals("\"history\":{\"cpu\":[" + series + "]}");
}

} // namespace

// Tile payloads decoded from a reply's bytes: the same records as Qt's parser and the decoder of
// its values give, for every text, with the vitals' long lists read without Qt's values.
class TestDashboardPayloadBytes : public QObject
{
    Q_OBJECT
private slots:
    void sameAsQtsReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto vitals = [](const char* members) { return payloadBytesVitals(QByteArray(members)); };
        QTest::newRow("weather") << QByteArray(" {\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":17.4,\r\n"
                                               "\"unit_suffix\":\"\\u00b0C\",\"forecast\":[{\"label\":\"Mon\",\"high\":20}]}\t");
        QTest::newRow("news with escapes")
            << QByteArray("{\"kind\":\"news\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"title\":\"A \\\"quoted\\\" line\\n\"}]}");
        QTest::newRow("utf-8 title") << QByteArray("{\"kind\":\"text\",\"state\":\"ok\",\"text\":\"Caf\xc3\xa9\"}");
        QTest::newRow("invalid utf-8") << QByteArray("{\"kind\":\"text\",\"state\":\"ok\",\"text\":\"Caf\xc3\"}");
        QTest::newRow("history and processes")
            << vitals("\"history\":{\"cpu\":[1,2.5,-0,0.125,1e2,-3E-2],\"gpu\":null,\"extra\":\"x\"},"
                      "\"processes\":[{\"pid\":7,\"name\":\"a\",\"cpu_percent\":null},{\"pid\":8,\"name\":\"b\",\"memory_percent\":3}]");
        QTest::newRow("empty lists") << vitals("\"history\":{},\"processes\":[]");
        QTest::newRow("history null") << vitals("\"history\":null,\"processes\":null");
        QTest::newRow("history not an object") << vitals("\"history\":[1,2]");
        QTest::newRow("series with a string") << vitals("\"history\":{\"cpu\":[1,\"2\"]}");
        QTest::newRow("series not a list") << vitals("\"history\":{\"memory\":5}");
        QTest::newRow("pid as a decimal") << vitals("\"processes\":[{\"pid\":1000.0,\"name\":\"a\"}]");
        QTest::newRow("pid as a fraction") << vitals("\"processes\":[{\"pid\":10.5,\"name\":\"a\"}]");
        QTest::newRow("pid as text") << vitals("\"processes\":[{\"pid\":\"7\",\"name\":\"a\"}]");
        QTest::newRow("pid missing") << vitals("\"processes\":[{\"name\":\"a\"}]");
        QTest::newRow("huge pid") << vitals("\"processes\":[{\"pid\":9007199254740993,\"name\":\"a\"}]");
        QTest::newRow("pid beyond 64 bits") << vitals("\"processes\":[{\"pid\":92233720368547758070,\"name\":\"a\"}]");
        QTest::newRow("process not an object") << vitals("\"processes\":[3]");
        QTest::newRow("percent as text") << vitals("\"processes\":[{\"pid\":1,\"name\":\"a\",\"cpu_percent\":\"1\"}]");
        QTest::newRow("duplicate top-level key") << vitals("\"cpu_percent\":99");
        QTest::newRow("duplicate key in a process")
            << vitals("\"processes\":[{\"pid\":1,\"name\":\"a\",\"name\":\"b\"}]");
        QTest::newRow("duplicate series") << vitals("\"history\":{\"cpu\":[1],\"cpu\":[2,3]}");
        QTest::newRow("numbers at the edges")
            << vitals("\"history\":{\"cpu\":[0.1,123456789012345.6,1234567890123456789,1.7976931348623157e308,"
                      "2.2250738585072014e-308,1e-22,1e22,0.30000000000000004,-0.0]}");
        QTest::newRow("overflow") << vitals("\"history\":{\"cpu\":[1e400]}");
        QTest::newRow("underflow") << vitals("\"history\":{\"cpu\":[1e-400]}");
        QTest::newRow("subnormal") << vitals("\"history\":{\"cpu\":[5e-324]}");
        QTest::newRow("zero with an exponent") << vitals("\"history\":{\"cpu\":[0e400,0.0e-9]}");
        QTest::newRow("negative zeros") << vitals("\"history\":{\"cpu\":[-0.0,-0.000,-0e0,-0.0e-5,-0]},\"memory_percent\":-0.0");
        QTest::newRow("whole decimals") << vitals("\"history\":{\"cpu\":[1.000,1e3,9.2e18,9.3e18]},"
                                                  "\"processes\":[{\"pid\":9.2e18,\"name\":\"a\"}]");
        QTest::newRow("lax number 1.") << vitals("\"history\":{\"cpu\":[1.]}");
        QTest::newRow("leading zero") << vitals("\"history\":{\"cpu\":[01]}");
        QTest::newRow("plus sign") << vitals("\"history\":{\"cpu\":[+1]}");
        QTest::newRow("bare minus") << vitals("\"history\":{\"cpu\":[-]}");
        QTest::newRow("trailing comma") << vitals("\"history\":{\"cpu\":[1,]}");
        QTest::newRow("garbage after") << QByteArray("{\"kind\":\"text\",\"state\":\"ok\"} x");
        QTest::newRow("truncated") << QByteArray("{\"kind\":\"text\",\"state\":\"ok\",\"version\":1");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"kind\":\"text\",\"state\":\"ok\"}");
        QTest::newRow("a list") << QByteArray("[{\"kind\":\"text\",\"state\":\"ok\"}]");
        QTest::newRow("a number") << QByteArray("12");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("literals") << vitals("\"processes\":[{\"pid\":1,\"name\":\"a\",\"cpu_percent\":true}],\"x\":[false,null]");
        QTest::newRow("deep nesting") << vitals(("\"x\":" + QByteArray(600, '[') + QByteArray(600, ']')).constData());
        QTest::newRow("large vitals") << payloadBytesLargeVitals(600, 50);
        QTest::newRow("number forms") << payloadBytesNumberForms();
    }

    void sameAsQtsReading()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<DashboardTilePayload> expected = payloadBytesByQt(bytes);
        const std::optional<DashboardTilePayload> decoded = DashboardTilePayload::fromJsonBytes(bytes);
        QCOMPARE(decoded.has_value(), expected.has_value());
        if (!expected)
            return;
        QVERIFY(*decoded == *expected);
        // Equal doubles can still differ in their sign, which "%.0f" shows (Qt reads "-0.0" as 0).
        if (expected->systemVitals && expected->systemVitals->history && expected->systemVitals->history->cpu) {
            const QList<double>& want = *expected->systemVitals->history->cpu;
            const QList<double>& got = *decoded->systemVitals->history->cpu;
            for (qsizetype i = 0; i < want.size(); ++i)
                QCOMPARE(std::signbit(got[i]), std::signbit(want[i]));
        }
        if (expected->systemVitals && expected->systemVitals->memoryPercent)
            QCOMPARE(std::signbit(*decoded->systemVitals->memoryPercent), std::signbit(*expected->systemVitals->memoryPercent));
    }

    void vitalsReplyIsReadWithoutQtsParser()
    {
        const QByteArray bytes = payloadBytesLargeVitals(3600, 500);
        // The reply a backend sends is one the tape takes: no fallback to Qt's values.
        QVERIFY(DashboardJsonTape::readObject(bytes).has_value());
        QVERIFY(DashboardJsonTape::readObject(payloadBytesNumberForms()).has_value());
        const std::optional<DashboardTilePayload> decoded = DashboardTilePayload::fromJsonBytes(bytes);
        QVERIFY(decoded && decoded->systemVitals && decoded->systemVitals->history);
        QCOMPARE(decoded->systemVitals->history->diskWriteKbps->size(), 3600);
        QCOMPARE(decoded->systemVitals->processes->size(), 500);
        QVERIFY(*decoded == *payloadBytesByQt(bytes));
        // What it costs against Qt's parser is measured by bench/kavo_bench_dashboard.
    }
};

KAVO_TEST(TestDashboardPayloadBytes)
#include "TestDashboardPayloadBytes.moc"
