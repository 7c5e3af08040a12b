#include "kanban/KanbanProgressEntry.h"
#include "kanban/KanbanRun.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject progressMetadata(const char* logJson)
{
    const QByteArray text = QByteArray("{\"progress_log\":") + logJson + "}";
    return QJsonDocument::fromJson(text).object();
}

KanbanRun progressRun(const QString& outcome, const QString& summary)
{
    KanbanRun run;
    run.id = QStringLiteral("r1");
    run.outcome = outcome;
    run.summary = summary;
    run.endedAt = QStringLiteral("2026-01-02T03:04:05Z");
    return run;
}

} // namespace

// The worker's progress log read out of a run and the values its rows show.
class TestKanbanProgressEntry : public QObject
{
    Q_OBJECT
private slots:
    void parseReadsTheLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("object") << QByteArray("{}") << QStringList();
        QTest::newRow("string") << QByteArray("\"x\"") << QStringList();
        QTest::newRow("null") << QByteArray("null") << QStringList();
        QTest::newRow("skipped element keeps its position")
            << QByteArray("[{\"call_id\":\"c1\"},7,{\"ts\":\"T2\"}]") << QStringList{"c1", "legacy-2-T2"};
        QTest::newRow("numeric call id is absent") << QByteArray("[{\"call_id\":5}]") << QStringList{"legacy-0-"};
        QTest::newRow("same call id twice kept") << QByteArray("[{\"call_id\":\"a\"},{\"call_id\":\"a\"}]")
                                                 << QStringList{"a", "a"};
    }

    void parseReadsTheLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QStringList, ids);
        QStringList parsed;
        for (const KanbanProgressEntry& entry : KanbanProgressEntry::parse(progressMetadata(log.constData())))
            parsed << entry.id;
        QCOMPARE(parsed, ids);
    }

    void growingLogReadsAsTheWholeLog_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("kept");
        QTest::newRow("appended") << QByteArray("[{\"call_id\":\"a\"},{\"ts\":\"T1\"}]")
                                  << QByteArray("[{\"call_id\":\"a\"},{\"ts\":\"T1\"},{\"ts\":\"T2\",\"note\":\"n\"}]") << 2;
        QTest::newRow("changed in the middle")
            << QByteArray("[{\"call_id\":\"a\"},{\"call_id\":\"b\",\"phase\":\"start\"},{\"ts\":\"T3\"}]")
            << QByteArray("[{\"call_id\":\"a\"},{\"call_id\":\"b\",\"phase\":\"done\"},{\"ts\":\"T3\"}]") << 1;
        QTest::newRow("shrunk") << QByteArray("[{\"call_id\":\"a\"},{\"call_id\":\"b\"}]")
                                << QByteArray("[{\"call_id\":\"a\"}]") << 1;
        QTest::newRow("skipped element before") << QByteArray("[7,{\"ts\":\"T1\"}]")
                                                << QByteArray("[7,{\"ts\":\"T1\"},{\"ts\":\"T2\"}]") << 0;
        QTest::newRow("skipped element after") << QByteArray("[{\"ts\":\"T1\"}]")
                                               << QByteArray("[{\"ts\":\"T1\"},\"x\",{\"ts\":\"T2\"}]") << 1;
    }
    void growingLogReadsAsTheWholeLog()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, kept);
        const QJsonArray first = QJsonDocument::fromJson(before).array();
        const QJsonArray second = QJsonDocument::fromJson(after).array();
        const QList<KanbanProgressEntry> read = KanbanProgressEntry::parseLog(first);
        const QList<KanbanProgressEntry> whole = KanbanProgressEntry::parse(QJsonObject{{"progress_log", second}});
        QCOMPARE(read, KanbanProgressEntry::parse(QJsonObject{{"progress_log", first}}));
        QCOMPARE(KanbanProgressEntry::parseLog(second, first, read), whole);
        // Read in place, the entries it kept are those the two logs share at their start.
        QList<KanbanProgressEntry> updated = read;
        QCOMPARE(KanbanProgressEntry::updateFromLog(updated, second, first), qsizetype(kept));
        QCOMPARE(updated, whole);
    }

    void parseReadsEachKeyAndDefaultsThePhase()
    {
        QVERIFY(KanbanProgressEntry::parse(QJsonObject()).isEmpty());
        const QList<KanbanProgressEntry> entries = KanbanProgressEntry::parse(progressMetadata(
            "[{\"ts\":\"T\",\"call_id\":\"c\",\"phase\":\"start\",\"note\":\"n\",\"tool\":\"t\",\"url\":\"u\","
            "\"paths\":[\"a\",1,\"b\"],\"args_preview\":\"ap\",\"result_preview\":\"rp\",\"preview_thumb\":\"pt\"},"
            "{\"phase\":\"\",\"paths\":\"a\",\"note\":3}]"));
        QCOMPARE(entries.size(), 2);
        const KanbanProgressEntry& full = entries.first();
        QCOMPARE(full.timestamp, QStringLiteral("T"));
        QCOMPARE(full.phase, QStringLiteral("start"));
        QCOMPARE(full.paths, (QStringList{"a", "b"}));
        QCOMPARE(full.argsPreview + full.resultPreview + full.previewThumbB64, QStringLiteral("aprppt"));
        QCOMPARE(full.url + full.tool + full.note, QStringLiteral("utn"));
        const KanbanProgressEntry& bare = entries.at(1);
        QCOMPARE(bare.phase, QStringLiteral("status"));
        QVERIFY(bare.paths.isEmpty() && bare.note.isEmpty());
        QCOMPARE(bare.accessibilityText(), QStringLiteral("in progress"));
        QVERIFY(full != bare);
        QCOMPARE(qHash(full), qHash(KanbanProgressEntry(full)));
    }

    void synthesizedSummary_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("phase"); // empty: no entry
        QTest::newRow("completed") << "completed" << " Done it \n" << false << "done";
        QTest::newRow("timed out") << "timed_out" << "late" << false << "error";
        QTest::newRow("blank summary") << "completed" << " \n\t" << false << "";
        QTest::newRow("active") << "active" << "x" << false << "";
        QTest::newRow("other word") << "Completed" << "x" << false << "";
        QTest::newRow("live") << "completed" << "x" << true << "";
    }

    void synthesizedSummary()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, summary);
        QFETCH(bool, live);
        QFETCH(QString, phase);
        const std::optional<KanbanProgressEntry> entry =
            KanbanProgressEntry::synthesizedSummary(progressRun(outcome, summary), live);
        QCOMPARE(entry.has_value(), !phase.isEmpty());
        if (!entry)
            return;
        QCOMPARE(entry->phase, phase);
        QCOMPARE(entry->id, QStringLiteral("synth-summary-r1"));
        QCOMPARE(entry->callID, QStringLiteral("finish:summary"));
        QCOMPARE(entry->timestamp, QStringLiteral("2026-01-02T03:04:05Z"));
        QCOMPARE(entry->note, summary.trimmed());
    }

    void longSummaryKeepsItsFirst220Characters()
    {
        const std::optional<KanbanProgressEntry> entry =
            KanbanProgressEntry::synthesizedSummary(progressRun(QStringLiteral("completed"), QString(500, u'x')), false);
        QVERIFY(entry);
        QCOMPARE(entry->note, QString(220, u'x'));
    }

    void spokenText_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("failed fetch") << "web_fetch" << "timeout" << "error" << "web fetch, timeout, failed";
        QTest::newRow("done") << "" << "ok" << "done" << "ok, completed";
        QTest::newRow("start") << "bash" << "" << "start" << "bash, in progress";
        QTest::newRow("other phase") << "" << "" << "queued" << "";
    }

    void spokenText()
    {
        QFETCH(QString, tool);
        QFETCH(QString, note);
        QFETCH(QString, phase);
        QFETCH(QString, spoken);
        KanbanProgressEntry entry;
        entry.tool = tool;
        entry.note = note;
        entry.phase = phase;
        QCOMPARE(entry.accessibilityText(), spoken);
    }

    void webScriptOutcome_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("outcome"); // empty: nothing
        QTest::newRow("both") << "run_web_script" << "log\nexit_code: 0\nanswer:\t42 " << QString::fromUtf8("exit 0 \u00b7 42");
        QTest::newRow("answer only") << "run_web_script" << "answer: yes" << "yes";
        QTest::newRow("later line wins") << "run_web_script" << "answer: a\nanswer: b" << "b";
        QTest::newRow("indented prefix") << "run_web_script" << "  exit_code: 1" << "";
        QTest::newRow("neither") << "run_web_script" << "hello" << "";
        QTest::newRow("other tool") << "web_fetch" << "answer: a" << "";
    }

    void webScriptOutcome()
    {
        QFETCH(QString, tool);
        QFETCH(QString, preview);
        QFETCH(QString, outcome);
        KanbanProgressEntry entry;
        entry.tool = tool;
        entry.resultPreview = preview;
        QCOMPARE(entry.webScriptOutcome().value_or(QString()), outcome);
    }

    void iconsAndThinkingNotes()
    {
        QCOMPARE(KanbanProgressEntry::iconName("search_filesystem"), QStringLiteral("doc.text"));
        QCOMPARE(KanbanProgressEntry::iconName("web_search"), QStringLiteral("globe"));
        QCOMPARE(KanbanProgressEntry::iconName("Bash"), QStringLiteral("terminal"));
        QCOMPARE(KanbanProgressEntry::iconName("grep_search"), QStringLiteral("magnifyingglass"));
        QCOMPARE(KanbanProgressEntry::iconName("hyperframe_make"), QStringLiteral("wand.and.rays"));
        QCOMPARE(KanbanProgressEntry::iconName("kanban_create_task"), QStringLiteral("rectangle.split.3x1"));
        QCOMPARE(KanbanProgressEntry::iconName(""), QStringLiteral("gearshape"));
        QVERIFY(KanbanProgressEntry::isThinkingNote("The Worker Is Thinking..."));
        QVERIFY(KanbanProgressEntry::isThinkingNote("generating response"));
        QVERIFY(!KanbanProgressEntry::isThinkingNote("thinking"));
    }

    void loggedRunIsTheActiveOneElseTheFirst()
    {
        QVERIFY(!kanbanLoggedRun({}));
        KanbanRun first = progressRun("completed", "a");
        KanbanRun active = progressRun("active", "b");
        active.id = QStringLiteral("r2");
        const QList<KanbanRun> runs{first, active};
        QCOMPARE(kanbanLoggedRun(runs)->id, QStringLiteral("r2"));
        QCOMPARE(kanbanLoggedRun({first})->id, QStringLiteral("r1"));
    }
};

KAVO_TEST(TestKanbanProgressEntry)
#include "TestKanbanProgressEntry.moc"
