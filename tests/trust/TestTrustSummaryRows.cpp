#include "support/TestRegistry.h"
#include "trust/TrustSummaryCardView.h"

#include <QTest>

namespace {

QByteArray summaryRowsJson(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

// "id=detail/severity" for each row, joined with "; ".
QString summaryRowsText(const char* json)
{
    const std::optional<TrustSummaryPayload> payload = TrustSummaryPayload::decode(summaryRowsJson(json));
    if (!payload)
        return QStringLiteral("(no payload)");
    QStringList parts;
    for (const TrustSummaryCardView::Row& row : TrustSummaryCardView::rows(payload))
        parts << row.id + QLatin1Char('=') + row.label + QLatin1Char(':') + row.detail + QLatin1Char('/')
                     + TrustSeverities::rawValue(row.severity);
    return parts.join(QStringLiteral("; "));
}

const QString kBaseRows = QStringLiteral("active_runs=Active runs:0 runs, 0 events/ok; scheduled_jobs=Scheduled jobs:0/info");

} // namespace

// The trust summary's rows, badge and schedule lines as pure functions of the payload.
class TestTrustSummaryRows : public QObject
{
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "{}" << kBaseRows;
        QTest::newRow("estimate wins at 0")
            << "{'activity':{'active_runs_estimate':0,'active_run_ids':5}}" << kBaseRows;
        QTest::newRow("ids without estimate")
            << "{'activity':{'active_run_ids':5}}"
            << "active_runs=Active runs:5 runs, 0 events/info; scheduled_jobs=Scheduled jobs:0/info";
        QTest::newRow("one run one event")
            << "{'activity':{'active_run_ids':1,'active_count':1}}"
            << "active_runs=Active runs:1 run, 1 events/info; scheduled_jobs=Scheduled jobs:0/info";
        QTest::newRow("negative events")
            << "{'activity':{'active_count':-2},'scheduled_jobs_active':3}"
            << "active_runs=Active runs:0 runs, -2 events/ok; scheduled_jobs=Scheduled jobs:3/info";
        QTest::newRow("model ok with detail") << "{'model':{'ok':true,'detail':'x'}}"
                                              << kBaseRows + "; model_server=Model server:Working/ok";
        QTest::newRow("model blank detail") << "{'model':{'detail':'   '}}"
                                            << kBaseRows + "; model_server=Model server:Unavailable/warn";
        QTest::newRow("model MLX") << "{'model':{'ok':false,'engine':'MLX','detail':'down'}}"
                                   << kBaseRows + "; model_server=MLX model:down/warn";
        QTest::newRow("model mlx space") << "{'model':{'engine':'mlx '}}"
                                         << kBaseRows + "; model_server=Model server:Unavailable/warn";
        QTest::newRow("model external") << "{'model':{'ok':true,'engine':'External'}}"
                                        << kBaseRows + "; model_server=LLM backend:Working/ok";
        QTest::newRow("search detail ok") << "{'search':{'ok':true,'detail':'3 engines'}}"
                                          << kBaseRows + "; local_search=Local search:3 engines/ok";
        QTest::newRow("search detail down") << "{'search':{'ok':false,'detail':'3 engines','use_local_docker':false}}"
                                            << kBaseRows + "; local_search=Web search:3 engines/warn";
        QTest::newRow("search bare") << "{'search':{}}" << kBaseRows + "; local_search=Local search:Unavailable/warn";
        QTest::newRow("mesh idle") << "{'mesh':{'mesh_listening':false}}" << kBaseRows + "; mesh_peers=Mesh:0/ok";
        QTest::newRow("mesh listening") << "{'mesh':{'mesh_listening':true}}" << kBaseRows + "; mesh_peers=Mesh:No peers/ok";
        QTest::newRow("mesh known") << "{'mesh':{'known_peer_count':2}}" << kBaseRows + "; mesh_peers=Mesh:2 known/ok";
        QTest::newRow("mesh some") << "{'mesh':{'known_peer_count':3,'active_session_count':1}}"
                                   << kBaseRows + "; mesh_peers=Mesh:1 connected \u00b7 3 known/info";
        QTest::newRow("mesh all") << "{'mesh':{'known_peer_count':2,'active_session_count':2}}"
                                  << kBaseRows + "; mesh_peers=Mesh:2 connected/info";
        QTest::newRow("mesh more active") << "{'mesh':{'active_session_count':4}}"
                                          << kBaseRows + "; mesh_peers=Mesh:4 connected/info";
        QTest::newRow("kanban idle") << "{'kanban':{'enabled':true,'running':0}}" << kBaseRows;
        QTest::newRow("kanban off") << "{'kanban':{'running':4}}" << kBaseRows;
        QTest::newRow("kanban blocked") << "{'kanban':{'enabled':true,'blocked':1,'queued':-3}}"
                                        << kBaseRows + "; kanban=Kanban:Active/info";
        QTest::newRow("kanban huge") << "{'kanban':{'enabled':true,'running':9223372036854775807,'queued':5}}"
                                     << kBaseRows + "; kanban=Kanban:Active/info";
        QTest::newRow("kanban detail") << "{'kanban':{'enabled':true,'running':1,'detail':'  2 tasks '}}"
                                       << kBaseRows + "; kanban=Kanban:2 tasks/info";
        QTest::newRow("approvals none") << "{'approvals':{'total':0}}" << kBaseRows;
        QTest::newRow("approvals three") << "{'approvals':{'total':3}}"
                                         << kBaseRows + "; approvals=Needs approval:3 waiting/info";
        QTest::newRow("memory empty") << "{'memory':{}}"
                                      << kBaseRows + "; memory_workspace=Memory workspace:Snapshot unavailable/warn";
        QTest::newRow("memory folder")
            << "{'memory':{'ok':true,'workspace_reachable':true,'workspace_folder_name':'  notes  '}}"
            << kBaseRows + "; memory_workspace=Memory workspace:Folder notes/ok";
        QTest::newRow("memory unreachable") << "{'memory':{'ok':true,'workspace_folder_name':'x'}}"
                                            << kBaseRows + "; memory_workspace=Memory workspace:Not reachable/warn";
        QTest::newRow("memory no name") << "{'memory':{'ok':true,'workspace_reachable':true}}"
                                        << kBaseRows + "; memory_workspace=Memory workspace:Available/ok";
        QTest::newRow("knowledge none") << "{'knowledge':{'corpus_count':0,'failed':2}}" << kBaseRows;
        QTest::newRow("knowledge running") << "{'knowledge':{'corpus_count':2,'running':1}}"
                                           << kBaseRows + "; knowledge=Knowledge:2 libraries/info";
        QTest::newRow("knowledge drift") << "{'knowledge':{'corpus_count':2,'running':1,'drift':1}}"
                                         << kBaseRows + "; knowledge=Knowledge:2 libraries/warn";
        QTest::newRow("knowledge not ok") << "{'knowledge':{'corpus_count':1,'ok':false,'detail':' fine '}}"
                                          << kBaseRows + "; knowledge=Knowledge:fine/warn";
        QTest::newRow("knowledge ok") << "{'knowledge':{'corpus_count':1,'partial':4}}"
                                      << kBaseRows + "; knowledge=Knowledge:1 libraries/ok";
    }
    void rows()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(summaryRowsText(json.toUtf8().constData()), expected);
    }

    void badge()
    {
        using Card = TrustSummaryCardView;
        QCOMPARE(Card::statusSummaryText(QStringLiteral("x"), std::nullopt, {}), QStringLiteral("Unavailable"));
        QCOMPARE(Card::statusSummaryText(std::nullopt, std::nullopt, {}), QStringLiteral("Loading"));
        QCOMPARE(Card::overallSeverity({}), TrustSeverity::info);
        const auto quiet = TrustSummaryPayload::decode("{}");
        const QList<Card::Row> quietRows = Card::rows(quiet);
        QCOMPARE(Card::statusSummaryText(std::nullopt, quiet, quietRows), QStringLiteral("All normal"));
        QCOMPARE(Card::overallSeverity(quietRows), TrustSeverity::info);
        const auto troubled = TrustSummaryPayload::decode(summaryRowsJson("{'model':{},'memory':{}}"));
        const QList<Card::Row> troubledRows = Card::rows(troubled);
        QCOMPARE(Card::attentionCount(troubledRows), 2);
        QCOMPARE(Card::statusSummaryText(QStringLiteral("old"), troubled, troubledRows), QStringLiteral("2 attention"));
        QCOMPARE(Card::overallSeverity(troubledRows), TrustSeverity::warn);
        QCOMPARE(Card::rows(std::nullopt).size(), 0);
    }

    void scheduleLines()
    {
        using Card = TrustSummaryCardView;
        const auto payload = TrustSummaryPayload::decode(summaryRowsJson(
            "{'schedule_hints':[{'id':'abcdefghij','schedule':'Every day','next_run_at':'2026-01-02T03:04:05.250Z',"
            "'last_run_at':'   '},{},{'id':'x','last_run_at':''},{'id':'4'},{'id':'5'}]}"));
        const QList<Card::ScheduleLine> lines = Card::scheduleLines(payload);
        QCOMPARE(lines.size(), 3);
        const QString expectedNext = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime().toString("MM-dd HH:mm");
        QCOMPARE(lines[0], (Card::ScheduleLine{"Every day", "abcdef", expectedNext, "\u2014"}));
        QCOMPARE(lines[1], (Card::ScheduleLine{"?", "?", "\u2014", "never"}));
        QCOMPARE(lines[2], (Card::ScheduleLine{"x", "x", "\u2014", "never"}));
        QCOMPARE(Card::scheduleTimeText(QStringLiteral("2026-01-02T03:04:05Z")), expectedNext);
        QCOMPARE(Card::scheduleTimeText(QStringLiteral("  tomorrow morning at nine  ")), QStringLiteral("tomorrow morning"));
        QCOMPARE(Card::scheduleTimeText(QStringLiteral("2026-01-02 03:04")), QStringLiteral("2026-01-02 03:04"));
        QCOMPARE(Card::scheduleTimeText(QStringLiteral("  ")), QStringLiteral("\u2014"));
        QVERIFY(Card::scheduleLines(TrustSummaryPayload::decode(summaryRowsJson("{'schedule_hints':[]}"))).isEmpty());
    }

    void relativeTimes()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(TrustSummaryCardView::relativeUpdateText(now.addSecs(-5), now), QStringLiteral("now"));
        QCOMPARE(TrustSummaryCardView::relativeUpdateText(now.addSecs(-60), now), QStringLiteral("1 minute ago"));
        QCOMPARE(TrustSummaryCardView::relativeUpdateText(now.addSecs(-7200), now), QStringLiteral("2 hours ago"));
        QCOMPARE(TrustSummaryCardView::severityWord(TrustSeverity::warn), QStringLiteral("Needs attention"));
        QCOMPARE(TrustSummaryCardView::severityWord(TrustSeverity::block), QStringLiteral("Blocked"));
    }
};

KAVO_TEST(TestTrustSummaryRows)
#include "TestTrustSummaryRows.moc"
