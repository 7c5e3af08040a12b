#include "activity/ActivityViewModel.h"
#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "design/StatusDot.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/TrustSummaryCardView.h"
#include "trust/TrustWidgets.h"
#include "TrustTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace TrustTestSupport;

// The "System status" card: fetching, failures under and without a summary, overtaken
// refreshes, the debounce, the backend becoming ready, "Trust & history" and its look.
class TestTrustSummaryCard : public QObject
{
    Q_OBJECT
private:
    static ScriptedHttpServer::Response summaryReply()
    {
        return ScriptedHttpServer::json(
            200, jsonBytes("{'scheduled_jobs_active':1,'model':{'ok':false,'engine':'mlx','detail':'Model server stopped'},"
                           "'search':{'ok':true,'use_local_docker':true},'mesh':{'known_peer_count':3,'active_session_count':1},"
                           "'kanban':{'enabled':true,'running':2,'queued':1},'approvals':{'total':2},"
                           "'memory':{'ok':true,'workspace_reachable':true,'workspace_folder_name':'memory'},"
                           "'knowledge':{'corpus_count':4,'running':1},"
                           "'schedule_hints':[{'id':'nightly-digest','schedule':'Every day at 07:00',"
                           "'next_run_at':'2026-03-03T07:00:00Z','last_run_at':'2026-03-02T07:00:04.120Z'},"
                           "{'id':'weekly','schedule':'Mondays','next_run_at':'2026-03-09T09:00:00Z'}],"
                           "'generated_at_ms':0}"));
    }

private slots:
    void showsTheSummaryAndKeepsItOnFailure()
    {
        int status = 200;
        ScriptedHttpServer server([&status](const ScriptedHttpServer::Request&) {
            return status == 200 ? summaryReply() : ScriptedHttpServer::json(status, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        QSignalSpy fetched(&card, &TrustSummaryCardView::fetchFinished);
        card.resize(320, 400);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value(), 30000);
        QCOMPARE(server.requests.first().target, QByteArray("/activity/trust_summary"));
        QCOMPARE(card.rowViews().size(), 9);
        QCOMPARE(card.scheduleViews().size(), 2);
        QCOMPARE(card.badge()->text(), QStringLiteral("1 attention"));
        QCOMPARE(card.badge()->property("severity").toString(), QStringLiteral("warn"));
        QVERIFY(card.updatedLabel() && card.updatedLabel()->text().startsWith(QStringLiteral("Updated ")));
        QVERIFY(card.lastUpdatedAt()->secsTo(QDateTime::currentDateTimeUtc()) < 60);
        QCOMPARE(card.rowViews().at(2)->accessibleName(), QStringLiteral("MLX model: Model server stopped, Needs attention"));

        status = 500;
        card.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(card.staleRefreshError().has_value(), 30000);
        QCOMPARE(*card.staleRefreshError(), QStringLiteral("Trust summary unavailable (HTTP 500)."));
        QVERIFY(card.payload().has_value());
        QCOMPARE(card.fetchError(), std::nullopt);
        QVERIFY(card.staleErrorLabel());
        QTRY_VERIFY(card.staleErrorLabel()->isVisible());
        QVERIFY(card.grab().save(shotPath(QStringLiteral("trust-card-stale"))));

        status = 200;
        card.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!card.staleRefreshError().has_value(), 30000);
    }

    void aLongDetailStaysBesideItsLabel()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(
                200, jsonBytes("{'model':{'ok':false,'engine':'external','detail':'Could not reach the model server at "
                               "127.0.0.1:8080: connection refused after three attempts'},'generated_at_ms':0}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        // Inside a narrow settings pane, which gives the card its width rather than asking it.
        QWidget pane;
        pane.resize(300, 400);
        TrustSummaryCardView card(&activity, &endpoint, &pane);
        card.setGeometry(0, 0, 300, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value() && !card.rowViews().isEmpty(), 30000);
        QWidget* row = nullptr;
        for (QWidget* view : card.rowViews()) {
            if (view->accessibleName().startsWith(QStringLiteral("LLM backend: ")))
                row = view;
        }
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible());
        QCoreApplication::processEvents();
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QLabel* label = labels.at(0);
        QLabel* detail = labels.at(1);
        QCOMPARE(label->text(), QStringLiteral("LLM backend"));
        // The label is whole, the error wraps beside it and inside the card.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY(label->geometry().right() < detail->geometry().left());
        QVERIFY(row->mapTo(&card, QPoint(row->width(), 0)).x() <= card.width());
        const QRect room = detail->contentsRect();
        const QRect needed = detail->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, detail->text());
        QVERIFY(needed.width() <= room.width());
        QVERIFY(needed.height() <= room.height());
        // The row is centred on its height: the severity dot stays level with its label.
        QVERIFY(room.height() > 2 * label->height());
        auto* dot = row->findChild<StatusDot*>();
        QVERIFY(dot);
        QVERIFY2(qAbs(dot->geometry().center().y() - label->geometry().center().y()) <= 1,
                 qPrintable(QStringLiteral("dot at y %1, label at y %2")
                                .arg(dot->geometry().center().y())
                                .arg(label->geometry().center().y())));
    }

    void failuresWithoutASummary_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("500") << 500 << QByteArray("{}") << "Trust summary unavailable (HTTP 500).";
        QTest::newRow("403") << 403 << QByteArray("{}") << "Trust summary unavailable (HTTP 403).";
        QTest::newRow("wrong type") << 200 << jsonBytes("{'kanban':{'queued':'3'}}") << "Could not parse trust summary.";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "Could not parse trust summary.";
    }
    void failuresWithoutASummary()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.fetchError().has_value(), 30000);
        QCOMPARE(*card.fetchError(), text);
        QCOMPARE(card.badge()->text(), QStringLiteral("Unavailable"));
        QCOMPARE(card.statusLabel()->text(), text);
    }

    void aTimeoutIsTriedOnceMore()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response never;
            never.delayMs = -1;
            return never;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.setRequestTimeout(std::chrono::milliseconds(300));
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.fetchError().has_value(), 30000);
        QCOMPARE(*card.fetchError(), QStringLiteral("Trust summary fetch failed."));
        QCOMPARE(server.requests.size(), 2);
    }

    void anOvertakenRefreshChangesNothing()
    {
        int answered = 0;
        ScriptedHttpServer server([&answered](const ScriptedHttpServer::Request&) {
            // The first reply is slow and a failure; the second is quick and good.
            ScriptedHttpServer::Response reply = ++answered == 1 ? ScriptedHttpServer::json(500, "{}") : summaryReply();
            reply.delayMs = answered == 1 ? 800 : 0;
            return reply;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.show();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);
        card.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value(), 30000);
        QTest::qWait(1200);
        QCOMPARE(card.fetchError(), std::nullopt);
        QCOMPARE(card.staleRefreshError(), std::nullopt);
    }

    // A refresh after each reply tells a screen reader only what changed: the same summary again
    // keeps the rows (nothing renamed), a changed one builds them anew.
    void aRefreshTellsOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("secondDetail");
        QTest::addColumn<bool>("rowsKept");
        QTest::newRow("the same summary") << QStringLiteral("Model server stopped") << true;
        QTest::newRow("a changed detail") << QStringLiteral("Model server gone") << false;
    }
    void aRefreshTellsOnlyWhatChanged()
    {
        QFETCH(QString, secondDetail);
        QFETCH(bool, rowsKept);
        QString detail = QStringLiteral("Model server stopped");
        ScriptedHttpServer server([&detail](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response reply = summaryReply();
            reply.body.replace("Model server stopped", detail.toUtf8());
            return reply;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        AccessibilityEar ear;
        TrustSummaryCardView card(&activity, &endpoint);
        QSignalSpy fetched(&card, &TrustSummaryCardView::fetchFinished);
        card.resize(320, 400);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(fetched.size() == 1 && card.payload().has_value(), 30000);
        const QList<QWidget*> firstRows = card.rowViews();
        QCoreApplication::processEvents();
        ear.clear();
        detail = secondDetail;
        card.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 2, 30000);
        QCoreApplication::processEvents();
        QStringList renamed;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::NameChanged))
            if (auto* widget = qobject_cast<QWidget*>(heard.object.data()); widget && card.isAncestorOf(widget))
                renamed << heard.name;
        QCOMPARE(card.rowViews() == firstRows, rowsKept);
        if (rowsKept)
            QCOMPARE(renamed, QStringList());
        else
            QVERIFY2(renamed.contains(QStringLiteral("MLX model: Model server gone, Needs attention")), qPrintable(renamed.join(u'|')));
    }

    void activityBurstsCauseOneRefresh()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return summaryReply(); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.setDebounceInterval(std::chrono::milliseconds(300));
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value(), 30000);
        const qsizetype before = server.requests.size();
        const qint64 quiet = card.activitySignature();
        for (int i = 0; i < 10; ++i) {
            activity.applyEventBatch({QStringLiteral("{\"source\":\"agent\",\"state\":\"started\",\"summary\":\"s\","
                                                     "\"run_id\":\"r%1\",\"ts_ms\":%2}").arg(i).arg(1000 + i)});
        }
        QVERIFY(card.activitySignature() != quiet);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), before + 1, 30000);
        QTest::qWait(800);
        QCOMPARE(server.requests.size(), before + 1);
    }

    void backendBecomingReadyRefreshes()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.fetchError().has_value(), 30000);
        QCOMPARE(*card.fetchError(), QStringLiteral("Backend unavailable."));
        QCOMPARE(card.badge()->text(), QStringLiteral("Unavailable"));
        QCOMPARE(card.badge()->property("severity").toString(), QStringLiteral("info"));
        endpoint.setState(BackendState::starting());
        QTest::qWait(100);
        QVERIFY(!card.payload());
        endpoint.setReady(backend.baseUrl(), backend.token());
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value(), 30000);
        QVERIFY(card.rowViews().size() >= 2);
        QCOMPARE(card.rowViews().at(0)->objectName(), QStringLiteral("active_runs"));
    }

    void trustHistoryOpensDiagnostics()
    {
        StaticBackendEndpoint endpoint;
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        QObject context;
        int opened = 0;
        Notifications::addObserver(KavoNotification::openDiagnosticsSettings, &context,
                                                       [&opened](const Notification&) { ++opened; });
        UserDefaults::standard().setValue(QStringLiteral("kavo_diagnostics_scroll_to_trust"), false);
        card.openTrustHistory();
        QTRY_COMPARE(opened, 1);
        QCOMPARE(UserDefaults::standard().boolValue(QStringLiteral("kavo_diagnostics_scroll_to_trust")), true);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return summaryReply(); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TrustSummaryCardView card(&activity, &endpoint);
        card.resize(300, 380);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.payload().has_value(), 30000);
        QVERIFY(card.grab().save(shotPath(QStringLiteral("trust-card-") + look.suffix())));
        StaticBackendEndpoint idle;
        TrustSummaryCardView empty(&activity, &idle);
        empty.resize(300, 120);
        empty.show();
        QTRY_VERIFY_WITH_TIMEOUT(empty.fetchError().has_value(), 30000);
        QVERIFY(empty.grab().save(shotPath(QStringLiteral("trust-card-unavailable-") + look.suffix())));
    }
};

KAVO_TEST(TestTrustSummaryCard)
#include "TestTrustSummaryCard.moc"
