#include "support/TestRegistry.h"
#include "trust/BackgroundRunLedger.h"
#include "trust/DoctorReport.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject doctorJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

QJsonValue doctorValue(const char* text)
{
    return doctorJson((QByteArray("{'v':") + text + "}").constData()).value(QStringLiteral("v"));
}

} // namespace

// The doctor reply, its summaries and the background-run ledger's records and row texts.
class TestDoctorReport : public QObject
{
    Q_OBJECT
private slots:
    void emptyReport()
    {
        const DoctorReport report = DoctorReport::fromJson(QJsonObject(), QStringLiteral("/home/u"));
        QCOMPARE(report.overallOk, false);
        QCOMPARE(report.elapsedMs, 0);
        QVERIFY(report.checks.isEmpty() && report.warnings.isEmpty() && !report.autonomy);
        QVERIFY(report.knowledgeSurfaceSummary.isEmpty() && report.downloadsSurfaceSummary.isEmpty());
        QVERIFY(!report.downloadsSurfaceReady && report.groundingSummary.isEmpty() && !report.skipReasonCatalog);
        const DoctorReport odd = DoctorReport::fromJson(
            doctorJson("{'elapsed_ms':812.5,'checks':[{'name':'a'},3],'warnings':['x'],'autonomy_posture':{}}"), "/h");
        QCOMPARE(odd.elapsedMs, 0);
        QVERIFY(odd.checks.isEmpty());
        QCOMPARE(odd.autonomy, std::optional<AutonomyPosture>(AutonomyPosture{"ok", {}}));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("detail");
        QTest::newRow("plain") << "{'name':'storage','ok':true,'detail':{'free_mb':12}}" << "storage" << true << "free_mb: 12";
        QTest::newRow("tools") << "{'name':'download_tools','ok':false,'detail':{'yt_dlp':false,'ffmpeg':true}}"
                               << "download_tools" << false << "ffmpeg: true, yt_dlp: false";
        // A status outside 2xx is a failure even when the check says it is fine.
        QTest::newRow("model 501") << "{'name':'model','ok':true,'detail':{'status':501}}" << "model" << false << "status: 501";
        QTest::newRow("model 200") << "{'name':'model','ok':true,'detail':{'status':200}}" << "model" << true << "status: 200";
        QTest::newRow("no name") << "{'ok':'yes'}" << "unknown" << false << "";
        QTest::newRow("error wins") << "{'name':'bridge','ok':false,'detail':{'a':1,'error':'down'}}" << "bridge" << false
                                    << "down";
        QTest::newRow("values") << "{'name':'x','detail':{'on':true,'list':[1,'a']}}" << "x" << false
                                << "list: [1,\"a\"], on: true";
    }
    void checks()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(bool, passed);
        QFETCH(QString, detail);
        const DiagnosticCheck check = DiagnosticCheck::fromJson(doctorJson(json.toUtf8().constData()));
        QCOMPARE(check.name, name);
        QCOMPARE(check.passed, passed);
        QCOMPARE(check.detailText, detail);
        QCOMPARE(DiagnosticCheck::capitalizedWords(QStringLiteral("memory_layout")), QStringLiteral("Memory_layout"));
        QCOMPARE(DiagnosticCheck::capitalizedWords(QStringLiteral("dOWNLOAD tools")), QStringLiteral("Download Tools"));
    }

    void surfaces()
    {
        QCOMPARE(DoctorReport::knowledgeSummary(doctorValue("{'corpus_count':12,'running_corpora':['a'],'failed_corpora':['b','c']}")),
                 QStringLiteral("Knowledge: 12 libraries \u00b7 1 running \u00b7 2 failed"));
        QCOMPARE(DoctorReport::knowledgeSummary(doctorValue("{'corpus_count':1,'error':''}")), QStringLiteral("Knowledge: 1 library"));
        QCOMPARE(DoctorReport::knowledgeSummary(doctorValue("{'error':'gone'}")), QStringLiteral("Knowledge: error \u2014 gone"));
        QCOMPARE(DoctorReport::knowledgeSummary(doctorValue("3")), QString());

        const auto home = DoctorReport::downloadsSummary(
            doctorValue("{'downloads_dir':' /home/u ','basic_ready':true,'ytdlp_found':true,'playwright_installed':true,"
                        "'browser_extension_pinned':true,'fix_hints':['  ','x ']}"),
            QStringLiteral("/home/u"));
        QCOMPARE(home.second, std::optional<bool>(true));
        QCOMPARE(home.first, QStringLiteral("Downloads folder: ~ \u2014 Ready\nVideo download (yt-dlp): Found\nffmpeg: Missing\n"
                                            "Also: Playwright package found, browsers missing \u00b7 extension pinned (capture disabled)\n"
                                            "Fix: x"));
        const auto custom = DoctorReport::downloadsSummary(doctorValue("{'is_override':true,'fix_hints':[' ']}"), "/home/u");
        QVERIFY(custom.first.startsWith(QStringLiteral("Downloads folder: custom folder (from You) \u2014 Needs attention\n")));
        QVERIFY(!custom.first.contains(QStringLiteral("Fix:")));
        const auto inside = DoctorReport::downloadsSummary(
            doctorValue("{'downloads_dir':'/home/u/Dl','is_override':true,'override_valid':false,'ready':false}"), "/home/u");
        QVERIFY(inside.first.startsWith(QStringLiteral("Downloads folder: ~/Dl (custom \u2014 invalid) \u2014 Needs attention")));
        QCOMPARE(DoctorReport::downloadsSummary(doctorValue("{'error':'no disk'}"), "/h").second, std::optional<bool>(false));

        QCOMPARE(DoctorReport::groundingSummaryText(doctorValue(
                     "{'dispatched':12,'verdicts':{'confirm':10,'correct':1,'inconclusive':1},'over_verify_rate':0.83,"
                     "'avg_resolution_ms':420,'backstop_evaluated':5}")),
                 QStringLiteral("Mode: advisor\nDispatched: 12\nVerdicts: 10 confirm \u00b7 1 correct \u00b7 1 inconclusive\n"
                                "Over-verify rate: 83%\nAvg resolution: 420ms\nBackstop slip-through: 0/5"));
        QVERIFY(DoctorReport::groundingSummaryText(doctorValue("{'over_verify_rate':0.125}")).contains("rate: 13%"));
        QVERIFY(DoctorReport::groundingSummaryText(doctorValue("{'over_verify_rate':0.124}")).contains("rate: 12%"));
        QCOMPARE(DoctorReport::groundingSummaryText(doctorValue("{'error':null}")), QString());
        QCOMPARE(DoctorReport::groundingSummaryText(doctorValue("{'error':''}")), QStringLiteral("Grounding: error \u2014 "));
        QVERIFY(DoctorReport::groundingSummaryText(doctorValue("{'mode':'strict','allow_public_escalation':true,"
                                                               "'avg_resolution_ms':1e300}"))
                    .contains(QStringLiteral("Mode: strict (public web allowed)\n")));
    }

    void failureTexts()
    {
        QCOMPARE(doctorFailureText(200, QByteArray(), std::nullopt, false),
                 std::optional<QString>("Unexpected HTTP 200 from /diagnostics/doctor."));
        QCOMPARE(doctorFailureText(200, QByteArray("[]"), std::nullopt, false),
                 std::optional<QString>("Doctor response was not valid JSON."));
        QCOMPARE(doctorFailureText(200, QByteArray("{}"), std::nullopt, false), std::nullopt);
        QCOMPARE(doctorFailureText(500, QByteArray("{\"error\":\"boom\"}"), std::nullopt, false),
                 std::optional<QString>("Doctor report failed on the server: boom"));
        QCOMPARE(doctorFailureText(500, QByteArray("oops"), std::nullopt, false),
                 std::optional<QString>("Unexpected HTTP 500 from /diagnostics/doctor."));
        QVERIFY(doctorFailureText(403, std::nullopt, std::nullopt, false)->startsWith("HTTP 403: auth failed."));
        QCOMPARE(doctorFailureText(std::nullopt, std::nullopt, QString("refused"), false),
                 std::optional<QString>("Could not connect to the backend: refused"));
        QVERIFY(doctorFailureText(std::nullopt, std::nullopt, QString("x"), true)->startsWith("Diagnostics request was cancelled"));
        QCOMPARE(doctorFailureText(std::nullopt, std::nullopt, std::nullopt, false),
                 std::optional<QString>("Could not build request URL (backend URL missing)."));
    }

    void memoryLayout()
    {
        QCOMPARE(memoryLayoutSummary(doctorJson("{'sharded':true,'shard_slugs':['a','b','c','d','e','f'],'archive_slugs':['x'],"
                                                "'insights_exists':true}")),
                 QStringLiteral("Sharded hub: yes\nShards: 6 (a, b, c, d, e, \u2026)\nArchives: 1\nSummaries: 0\n"
                                "Mesh-safe files: 0\nInsights file: present"));
        QVERIFY(memoryLayoutSummary(QJsonObject()).contains(QStringLiteral("Shards: 0 ()")));
    }

    void ledgerEntries()
    {
        const LedgerEntry empty = LedgerEntry::fromRow(QJsonObject());
        QCOMPARE(empty.kind, QStringLiteral("?"));
        QCOMPARE(empty.taskName, QStringLiteral("(unnamed)"));
        QCOMPARE(empty.id, QStringLiteral("|?|(unnamed)"));
        QVERIFY(!empty.timestamp && !empty.durationMs);
        const LedgerEntry started = LedgerEntry::fromRow(doctorJson("{'ts_end':null,'ts_start':'2025-01-02T03:04:05Z','duration_ms':1234}"));
        QCOMPARE(started.rawTimestamp, QStringLiteral("2025-01-02T03:04:05Z"));
        QVERIFY(started.timestamp);
        QCOMPARE(started.durationMs, std::optional<qint64>(1234));
        const LedgerEntry ended = LedgerEntry::fromRow(doctorJson("{'ts_end':'','ts_start':'2025-01-02T03:04:05Z','duration_ms':12.5}"));
        QVERIFY(ended.rawTimestamp.isEmpty() && !ended.timestamp && !ended.durationMs);
        QVERIFY(LedgerEntry::fromRow(doctorJson("{'ts_end':'2025-01-02T03:04:05.250Z'}")).timestamp);
        QVERIFY(!LedgerEntry::fromRow(doctorJson("{'ts_end':'2025-01-02 03:04:05'}")).timestamp);
        QVERIFY(!LedgerEntry::fromRow(doctorJson("{'duration_ms':'1234'}")).durationMs);

        QList<LedgerEntry> list{ended, LedgerEntry::fromRow(doctorJson("{'run_id':'old','ts_end':'2025-01-01T00:00:00Z'}")),
                                LedgerEntry::fromRow(doctorJson("{'run_id':'new','ts_end':'2025-06-01T00:00:00+02:00'}")),
                                empty};
        sortLedgerEntries(list);
        QCOMPARE(list.at(0).id, QStringLiteral("new"));
        QCOMPARE(list.at(1).id, QStringLiteral("old"));
        QCOMPARE(list.at(2), ended);
        QCOMPARE(list.at(3), empty);
        QCOMPARE(LedgerFilters::queryStatuses(LedgerStatusFilter::problems), QStringList({"error", "timeout"}));
        QCOMPARE(LedgerFilters::label(LedgerKindFilter::heartbeat), QStringLiteral("Background"));
    }

    void ledgerRowTexts_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("help");
        QTest::newRow("mesh prefix") << "{'status':'SKIPPED','skip_reason':'mesh_thread:t1'}" << "Mesh title"
                                     << "Mesh hint\n\nCode: mesh_thread:t1";
        QTest::newRow("mesh other case") << "{'status':'skipped','skip_reason':'Mesh_Thread:t1'}" << "Fallback"
                                         << "Fallback hint\n\nCode: Mesh_Thread:t1";
        QTest::newRow("cooldown any case") << "{'status':'skip','skip_reason':'Per-Thread Cooldown 30s'}" << "Per-Thread Cooldown 30s"
                                           << "Cooling\n\nCode: Per-Thread Cooldown 30s";
        QTest::newRow("error row") << "{'status':'Error','error_summary':'boom','skip_reason':'x'}" << "boom" << "boom";
        QTest::newRow("empty reason") << "{'status':'skipped'}" << "" << "Skipped";
    }
    void ledgerRowTexts()
    {
        QFETCH(QString, row);
        QFETCH(QString, detail);
        QFETCH(QString, help);
        QMap<QString, SkipReasonHint> catalog{{"mesh_thread:", {"Mesh title", "Mesh hint"}},
                                              {"per-thread cooldown", {"", "Cooling"}},
                                              {"__fallback__", {"Fallback", "Fallback hint"}}};
        const LedgerEntry entry = LedgerEntry::fromRow(doctorJson(row.toUtf8().constData()));
        QCOMPARE(LedgerRowTexts::detailText(entry, catalog), detail);
        QCOMPARE(LedgerRowTexts::helpText(entry, catalog), help);
        const LedgerEntry unknown = LedgerEntry::fromRow(doctorJson("{'status':'skipped','skip_reason':'odd'}"));
        QCOMPARE(LedgerRowTexts::detailText(unknown, {}), QStringLiteral("odd"));
        QCOMPARE(LedgerRowTexts::helpText(unknown, {}), QStringLiteral("Skipped \u2014 code: odd"));
        QCOMPARE(LedgerRowTexts::statusClass(QStringLiteral("TIMEOUT")), LedgerRowTexts::StatusClass::problem);
        QCOMPARE(LedgerRowTexts::statusClass(QStringLiteral("OK")), LedgerRowTexts::StatusClass::success);
        QCOMPARE(LedgerRowTexts::statusClass(QStringLiteral("?")), LedgerRowTexts::StatusClass::other);
        QCOMPARE(LedgerRowTexts::kindLabel(QStringLiteral("idle_tick")), QStringLiteral("Idle tick"));
        QCOMPARE(LedgerRowTexts::kindLabel(QStringLiteral("mesh_sync")), QStringLiteral("Mesh Sync"));
        QCOMPARE(LedgerRowTexts::kindLabel(QStringLiteral("?")), QStringLiteral("?"));
        const auto catalogFrom = DoctorReport::skipReasonCatalogFrom(doctorValue("{'a':{'title':' '},'b':3}"));
        QVERIFY(!catalogFrom);
        const auto kept = DoctorReport::skipReasonCatalogFrom(doctorValue("{'a':{'title':' T ','hint':4}}"));
        QCOMPARE(kept->value(QStringLiteral("a")), (SkipReasonHint{"T", ""}));
    }
};

KAVO_TEST(TestDoctorReport)
#include "TestDoctorReport.moc"
