#include "activity/TaskPlanRow.h"
#include "activity/TaskPlanView.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "design/FailureShake.h"
#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

QByteArray richTaskPlanReply(const QByteArray& threadID, bool withHint)
{
    const QByteArray updated = QDateTime::currentDateTimeUtc().addSecs(-180).toString(Qt::ISODate).toUtf8();
    QByteArray body = R"({"thread_id":")" + threadID + R"(","updated_at":")" + updated + R"(",)";
    if (withHint)
        body += R"("stale_hint":"The agent restarted since this plan was written",)";
    body += R"("plan":{"version":4,"title":"Ship the release","steps":[
        {"id":"s1","text":"Write the changelog","status":"done"},
        {"id":"s2","text":"Run the full test suite on every supported platform","status":"IN_PROGRESS","note":"412 of 980 tests so far"},
        {"id":"s3","text":"Tag the release","status":"pending"},
        {"id":"s4","text":"Update the website","status":"skipped"},
        {"id":"s5","text":"Publish packages","status":"blocked","note":"Waiting for signing keys"}]}})";
    return body;
}

// Answers each conversation's task plan as its name asks: "loading…" never answers, "fail…"
// fails, "empty…" has no plan, "stale…" answers once and then fails, anything else has a plan.
ScriptedHttpServer::Response taskPlanViewAnswer(const ScriptedHttpServer::Request& request, QHash<QByteArray, int>& seen)
{
    if (request.target.contains("chat/stream"))
        return ScriptedHttpServer::Response{200, QByteArray(), {{"Content-Type", "text/event-stream"}}, -1};
    const QByteArray thread = request.target.mid(request.target.indexOf("thread_id=") + 10);
    const int count = seen[thread]++;
    if (thread.startsWith("loading"))
        return ScriptedHttpServer::Response{200, QByteArray(), {}, -1};
    if (thread.startsWith("fail") || (thread.startsWith("stale") && count > 0))
        return ScriptedHttpServer::json(502, R"({"error":"bad gateway"})");
    if (thread.startsWith("empty"))
        return ScriptedHttpServer::json(200, R"({"thread_id":")" + thread + R"(","plan":null})");
    return ScriptedHttpServer::json(200, richTaskPlanReply(thread, thread.startsWith("hint")));
}

TaskPlanStep taskPlanViewStep(const char* status, std::optional<QString> note = std::nullopt)
{
    return TaskPlanStep{QStringLiteral("s"), QStringLiteral("Run the tests"), QString::fromLatin1(status), std::move(note)};
}

} // namespace

class TestTaskPlanView : public QObject
{
    Q_OBJECT

private slots:
    // A plan title cut in a narrow column reads whole as its tooltip.
    void aCutTitleReadsWholeAsItsTooltip()
    {
        QHash<QByteArray, int> seen;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) { return taskPlanViewAnswer(request, seen); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanView view(&endpoint, QStringLiteral("plan-1"), TaskPlanView::Style::sidebar);
        view.resize(120, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.titleText(), QStringLiteral("Ship the release"));
        QLabel* title = nullptr;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == view.titleText())
                title = label;
        }
        QVERIFY(title);
        QTRY_VERIFY(title->fontMetrics().horizontalAdvance(title->text()) > title->contentsRect().width());
        QToolTip::hideText();
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), title->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(title, &hover);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Ship the release"));
        QToolTip::hideText();
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const bool dark = appearance.look() == KavoAppearance::Dark;
        QHash<QByteArray, int> seen;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) { return taskPlanViewAnswer(request, seen); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        UserDefaults::standard().setValue(TaskPlanModel::expandedStateKey(QStringLiteral("collapsed-embed")), false);

        QWidget host;
        host.resize(1640, 860);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(236, 236, 238));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&host);
        grid->setSpacing(14);
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        const QStringList sidebarThreads{"hint-sidebar", "stale-sidebar", "loading-sidebar", "fail-sidebar", "empty-sidebar"};
        QList<TaskPlanView*> views;
        for (int i = 0; i < sidebarThreads.size(); ++i) {
            auto* view = new TaskPlanView(&endpoint, sidebarThreads.at(i), TaskPlanView::Style::sidebar, &host);
            view->setFixedSize(310, 420);
            grid->addWidget(view, 0, i, Qt::AlignTop);
            views << view;
        }
        const QStringList embedThreads{"plan-embed", "stale-embed", "fail-embed", "collapsed-embed"};
        for (int i = 0; i < embedThreads.size(); ++i) {
            auto* view = new TaskPlanView(&endpoint, embedThreads.at(i), TaskPlanView::Style::activityEmbed, &host);
            view->setFixedWidth(310);
            grid->addWidget(view, 1, i, Qt::AlignTop);
            views << view;
        }
        grid->setRowStretch(1, 1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(views.at(0)->body() == TaskPlanView::Body::plan);
        QTRY_VERIFY(views.at(1)->body() == TaskPlanView::Body::plan);
        // The collapsed block gets a changed plan: the update dot.
        TaskPlanModel* collapsed = views.at(8)->model();
        QTRY_VERIFY(collapsed->plan());
        QTest::qWait(300); // the activation reload of the embedded block lands first
        TaskPlanResponse changed;
        changed.threadID = QStringLiteral("collapsed-embed");
        changed.plan = *collapsed->plan();
        changed.plan->steps[2].status = QStringLiteral("done");
        collapsed->applyResponse(changed);
        for (TaskPlanView* view : {views.at(1), views.at(6)}) {
            QTRY_VERIFY(view->model()->plan());
            view->model()->loadPlan(false);
            QTRY_VERIFY(view->isStaleBannerShown());
        }
        QTRY_VERIFY(views.at(3)->body() == TaskPlanView::Body::failure);
        QTRY_VERIFY(views.at(4)->body() == TaskPlanView::Body::empty);
        QTRY_VERIFY(views.at(7)->body() == TaskPlanView::Body::failure);
        QCOMPARE(views.at(2)->body(), TaskPlanView::Body::loading);
        QVERIFY(views.at(8)->isUpdateDotShown());
        QCOMPARE(views.at(8)->progressText(), QStringLiteral("2 of 5 done"));
        QTest::qWait(400); // entrance transitions settle
        const QString name = QStringLiteral("taskplan-%1-%2").arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic");
        QVERIFY(host.grab().save(shotPath(name)));
    }

    void rowShowsItsStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("underWay");
        QTest::addColumn<bool>("struck");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("in progress, capitals") << "IN_PROGRESS" << "circle.dotted" << true << false << "in progress";
        QTest::newRow("unknown word") << "waiting" << "circle" << false << false << "pending";
        QTest::newRow("done") << "done" << "checkmark.circle.fill" << false << true << "done";
        QTest::newRow("skipped") << "skipped" << "minus.circle" << false << false << "skipped";
        QTest::newRow("blocked") << "blocked" << "exclamationmark.octagon" << false << false << "blocked";
    }
    void rowShowsItsStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(bool, underWay);
        QFETCH(bool, struck);
        QFETCH(QString, spoken);
        const TaskPlanStep step{QStringLiteral("s2"), QStringLiteral("Run the tests"), status, std::nullopt};
        TaskPlanRow row(2, step, TaskPlanStyle::sidebar);
        QCOMPARE(TaskPlanRow::symbolName(row.status()), symbol);
        QCOMPARE(row.isSymbolPulsing(), underWay);
        QCOMPARE(row.isOutlined(), underWay);
        QCOMPARE(row.isTextStruckOut(), struck);
        QCOMPARE(row.numberLabel()->text(), QStringLiteral("2."));
        QCOMPARE(row.accessibleName(), QStringLiteral("Step 2, %1: Run the tests").arg(spoken));
        const bool muted = status == QLatin1String("done") || status == QLatin1String("skipped");
        QCOMPARE(row.textLabel()->palette().color(QPalette::WindowText) == row.numberLabel()->palette().color(QPalette::WindowText),
                 muted);
    }

    void rowShakesWhenBlockedUnlessCalm_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("shakes");
        QTest::newRow("standard") << "standard" << true;
        QTest::newRow("calm") << "calm" << false;
    }
    void rowShakesWhenBlockedUnlessCalm()
    {
        QFETCH(QString, preference);
        QFETCH(bool, shakes);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, preference);
        TaskPlanRow row(1, taskPlanViewStep("in_progress"), TaskPlanStyle::activityEmbed);
        row.show();
        QCOMPARE(row.shake()->phase(), 0);
        row.setStep(1, taskPlanViewStep("blocked", QStringLiteral("Waiting for keys")));
        QCOMPARE(row.shake()->phase() != 0, shakes);
        QVERIFY(!row.isOutlined());
        QVERIFY(row.isNoteShown());
        QTRY_COMPARE(row.shake()->phase(), 0);
        row.setStep(1, taskPlanViewStep("done"));
        QCOMPARE(row.shake()->phase() != 0, shakes); // unblocking shakes again
        QVERIFY(!row.isNoteShown());
        // A row that first appears blocked does not shake.
        TaskPlanRow blocked(1, taskPlanViewStep("blocked"), TaskPlanStyle::sidebar);
        blocked.show();
        QCOMPARE(blocked.shake()->phase(), 0);
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
    }

    void embedHidesUntilThereIsSomethingToShow()
    {
        QHash<QByteArray, int> seen;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) { return taskPlanViewAnswer(request, seen); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanView view(&endpoint, QStringLiteral("empty-embed"), TaskPlanView::Style::activityEmbed);
        view.resize(320, 300);
        view.show();
        QTRY_VERIFY(server.requestCount("/task_plan?thread_id=empty-embed") == 1);
        QTRY_VERIFY(!view.model()->isLoading());
        QVERIFY(!view.isContentShown()); // not even the header
        QVERIFY(view.model()->isListening());
        // The same view moved to a conversation with a plan shows it.
        view.setThreadID(QStringLiteral("plan-x"));
        QTRY_VERIFY(view.isContentShown());
        QCOMPARE(view.body(), TaskPlanView::Body::plan);
        QCOMPARE(view.rows().size(), 5);
        QCOMPARE(view.titleText(), QStringLiteral("Ship the release"));
        QVERIFY(view.clearButton()->isEnabled());
        QCOMPARE(view.expandButton()->toolTip(), QStringLiteral("Collapse task plan"));
        view.expandButton()->click();
        QVERIFY(!view.model()->isEmbedExpanded());
        QCOMPARE(view.expandButton()->toolTip(), QStringLiteral("Expand task plan"));
        QCOMPARE(UserDefaults::standard().value(TaskPlanModel::expandedStateKey(QStringLiteral("plan-x"))), QVariant(false));
        QCOMPARE(view.progressText(), QStringLiteral("1 of 5 done"));
        view.hide();
        QVERIFY(!view.model()->isListening());
    }

    void sidebarShowsEveryState()
    {
        QHash<QByteArray, int> seen;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) { return taskPlanViewAnswer(request, seen); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanView view(&endpoint, QStringLiteral("loading-1"), TaskPlanView::Style::sidebar);
        view.resize(320, 400);
        view.show();
        QTRY_COMPARE(view.body(), TaskPlanView::Body::loading);
        QVERIFY(!view.reloadButton()->isEnabled());
        QVERIFY(!view.clearButton()->isEnabled());
        QVERIFY(!view.expandButton());

        view.setThreadID(QStringLiteral("stale-1"));
        QTRY_COMPARE(view.body(), TaskPlanView::Body::plan);
        QVERIFY(view.reloadButton()->isEnabled());
        QVERIFY(view.subtitleText().startsWith(QStringLiteral("Updated ")));
        QVERIFY(view.progressText().isEmpty()); // the sidebar has no capsule
        view.reloadButton()->click();
        QTRY_VERIFY(view.isStaleBannerShown());
        QCOMPARE(view.staleBanner()->toolTip(), QStringLiteral("Server error (502)"));
        QCOMPARE(view.body(), TaskPlanView::Body::plan); // the last plan stays

        view.setThreadID(QStringLiteral("fail-1"));
        QTRY_COMPARE(view.body(), TaskPlanView::Body::failure);
        QVERIFY(view.retryButton()->isVisible());
        const int before = server.requestCount("/task_plan?thread_id=fail-1");
        view.retryButton()->click();
        QTRY_COMPARE(server.requestCount("/task_plan?thread_id=fail-1"), before + 1);

        view.setThreadID(QStringLiteral("empty-1"));
        QTRY_COMPARE(view.body(), TaskPlanView::Body::empty);
        QCOMPARE(view.titleText(), QStringLiteral("Task plan"));
    }
};

KAVO_TEST(TestTaskPlanView)
#include "TestTaskPlanView.moc"
