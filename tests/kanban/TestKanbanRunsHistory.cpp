#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanDrawerRunsSection.h"
#include "kanban/KanbanRun.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "support/StandinBackend.h"
#include "support/StandinKanbanRuns.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QTest>

namespace {

bool runsHistoryHasTask(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return true;
    }
    return false;
}

} // namespace

// A task retried thousands of times against a model that refused: its details load and show a
// page of its newest runs with the count of the others, and the board switches drawers safely.
class TestKanbanRunsHistory : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    bool post(const QString& path, const QJsonObject& body)
    {
        StaticBackendEndpoint* endpoint = m_endpoint.get();
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([endpoint, path, body](CancelToken token) {
            return requestBackendData(token, endpoint, sharedLoopbackSession(), path, "POST", {}, body,
                                      std::chrono::milliseconds(10000));
        });
        return reply && reply->isSuccess();
    }

    QString retriedTask(int attempts)
    {
        QString error;
        const QString id = StandinKanbanRuns::insertRetriedTask(StandinKanbanRuns::databasePath(QDir::homePath()),
                                                                QStringLiteral("Look up the opening hours"), attempts, &error);
        if (id.isEmpty())
            qWarning("%s", qPrintable(error));
        return id;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        QVERIFY(post("preferences", QJsonObject{{"_config_kanban", QJsonObject{{"enabled", false}}}}));
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void runsReplyReadsItsTotal_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("total");
        QTest::newRow("a page of many") << QByteArray(R"({"runs": [{"id": "r2"}, {"id": "r1"}], "total": 20000})") << qint64(20000);
        QTest::newRow("no count") << QByteArray(R"({"runs": [{"id": "r1"}]})") << qint64(-1);
        QTest::newRow("fewer than sent") << QByteArray(R"({"runs": [{"id": "r2"}, {"id": "r1"}], "total": 1})") << qint64(-1);
        QTest::newRow("not a whole number") << QByteArray(R"({"runs": [], "total": 2.5})") << qint64(-1);
        QTest::newRow("text") << QByteArray(R"({"runs": [], "total": "7"})") << qint64(-1);
    }

    void runsReplyReadsItsTotal()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, total);
        const std::optional<KanbanRunList> list = KanbanRunList::fromJsonBytes(body);
        QVERIFY(list);
        QCOMPARE(list->total.value_or(-1), total);
    }

    void aRetriedTaskShowsItsNewestRunsAndTheirCount_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("earlier");
        QTest::newRow("one") << 1 << 1 << QString();
        QTest::newRow("a page") << 20 << 20 << QString();
        QTest::newRow("one more than a page") << 21 << 20 << QStringLiteral("1 earlier attempt not shown.");
        QTest::newRow("thousands") << 5000 << 20
                                   << QStringLiteral("%1 earlier attempts not shown.").arg(QLocale().toString(4980));
    }

    void aRetriedTaskShowsItsNewestRunsAndTheirCount()
    {
        QFETCH(int, attempts);
        QFETCH(int, boxes);
        QFETCH(QString, earlier);
        const QString id = retriedTask(attempts);
        QVERIFY(!id.isEmpty());
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(runsHistoryHasTask(model, id), 10000);
        KanbanTaskDrawer drawer(&model, id);
        drawer.resize(540, 900);
        // Before its runs arrive the drawer already counts the task's attempts.
        const QString count = attempts == 1 ? QStringLiteral("1 attempt")
                                            : QStringLiteral("%1 attempts").arg(QLocale().toString(attempts));
        QVERIFY2(drawer.detailsLabel()->text().endsWith(count), qPrintable(drawer.detailsLabel()->text()));
        drawer.show();
        QTRY_VERIFY_WITH_TIMEOUT(model.runsByTask().contains(id), 10000);
        // Only the newest page came from the backend, with the count of all of them.
        QCOMPARE(model.runsByTask().value(id).size(), qsizetype(boxes));
        QCOMPARE(model.runsTotal(id), qint64(attempts));
        QCOMPARE(model.runsByTask().value(id).first().attempt, qint64(attempts));

        KanbanDrawerRunsSection* runs = drawer.runsSection();
        QTRY_COMPARE_WITH_TIMEOUT(runs->runBoxes().size(), qsizetype(boxes), 5000);
        QCOMPARE(runs->runBoxes().first()->findChild<QLabel*>()->text(), QStringLiteral("Attempt %1").arg(attempts));
        QVERIFY(!runs->emptyRunsLabel()->isVisibleTo(runs));
        QCOMPARE(runs->earlierRunsLabel()->isVisibleTo(runs), !earlier.isEmpty());
        if (!earlier.isEmpty())
            QCOMPARE(runs->earlierRunsLabel()->text(), earlier);
        QVERIFY2(drawer.detailsLabel()->text().endsWith(count), qPrintable(drawer.detailsLabel()->text()));
        // However many attempts, the drawer holds a page of boxes' widgets.
        const qsizetype widgets = drawer.findChildren<QWidget*>().size();
        QVERIFY2(widgets < 250, qPrintable(QString::number(widgets)));
        model.stop();
    }

    // Another selection while a drawer still comes in or goes: each transition takes over from
    // the last, and the board ends with the drawer of the last selection alone.
    void selectionsInQuickSuccessionEndWithOneDrawer()
    {
        const QString first = retriedTask(30);
        const QString second = retriedTask(3);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(runsHistoryHasTask(model, first) && runsHistoryHasTask(model, second), 10000);
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 800);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const std::optional<QString> none;
        const QList<std::optional<QString>> selections{first, none, second, first, none, second};
        for (const std::optional<QString>& selection : selections) {
            model.setSelectedTaskID(selection);
            QTest::qWait(20);
        }
        auto* drawer = qobject_cast<KanbanTaskDrawer*>(board.drawer());
        QVERIFY(drawer);
        QCOMPARE(drawer->taskID(), second);
        QTRY_VERIFY_WITH_TIMEOUT(!board.leavingDrawer(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!drawer->graphicsEffect(), 5000);
        QCOMPARE(board.findChildren<KanbanTaskDrawer*>().size(), qsizetype(1));
        QTRY_COMPARE_WITH_TIMEOUT(drawer->runsSection()->runBoxes().size(), qsizetype(3), 5000);
        model.stop();
    }
};

KAVO_TEST(TestKanbanRunsHistory)
#include "TestKanbanRunsHistory.moc"
