#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanViewModel.h"
#include "support/TestRegistry.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using KanbanTaskAction = std::function<QCoro::Task<>(KanbanViewModel&, CancelToken, QString)>;

} // namespace

// The task actions' request paths, read by a loopback server that records every POST: a task id
// stays one path segment whatever it holds, so an id can never turn one action into another.
class TestKanbanActionPaths : public QObject
{
    Q_OBJECT
private:
    QHttpServer m_server;
    QStringList m_posted;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/<arg>"), [this](const QUrl&, const QHttpServerRequest& request) {
            // The board's own reads (snapshot, roster, health, stream) find an empty board.
            if (request.method() != QHttpServerRequest::Method::Post)
                return QHttpServerResponse(QJsonObject{{"tasks", QJsonArray()}, {"jobs", QJsonArray()}});
            m_posted << QString::fromUtf8(request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
            return QHttpServerResponse(QJsonObject{{"ok", true}});
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost);
        QVERIFY(port != 0);
        m_endpoint = std::make_unique<StaticBackendEndpoint>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)),
                                                             QStringLiteral("token"));
        m_endpoint->setState(BackendState::ready());
    }

    void taskActionsKeepTheIdOneSegment_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("taskID");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unblock, plain id") << "unblock" << "t1" << "/kanban/tasks/t1/unblock";
        QTest::newRow("unblock, id with a slash") << "unblock" << "x/cancel" << "/kanban/tasks/_invalid_id_/unblock";
        QTest::newRow("block, id with a slash") << "block" << "x/unblock" << "/kanban/tasks/_invalid_id_/block";
        QTest::newRow("cancel, plain id") << "cancel" << "t2" << "/kanban/tasks/t2/cancel";
        QTest::newRow("cancel, id with a slash") << "cancel" << "x/block" << "/kanban/tasks/_invalid_id_/cancel";
    }

    void taskActionsKeepTheIdOneSegment()
    {
        QFETCH(QString, action);
        QFETCH(QString, taskID);
        QFETCH(QString, expected);
        const QHash<QString, KanbanTaskAction> actions{
            {QStringLiteral("unblock"), [](KanbanViewModel& m, CancelToken t, QString i) { return m.unblockTask(t, i); }},
            {QStringLiteral("block"),
             [](KanbanViewModel& m, CancelToken t, QString i) { return m.blockTask(t, i, QStringLiteral("manual")); }},
            {QStringLiteral("cancel"), [](KanbanViewModel& m, CancelToken t, QString i) { return m.cancelTask(t, i); }},
        };
        KanbanViewModel model;
        model.start(m_endpoint.get());
        m_posted.clear();
        const KanbanTaskAction run = actions.value(action);
        const std::optional<bool> done = awaitTask<bool>([&model, run, taskID](CancelToken token) -> QCoro::Task<bool> {
            QCoro::Task<> step = run(model, token, taskID);
            co_await token.task(std::move(step));
            co_return true;
        });
        model.stop();
        QVERIFY(done.value_or(false));
        QVERIFY2(!m_posted.isEmpty(), "nothing was posted");
        QCOMPARE(m_posted.first(), expected);
    }
};

KAVO_TEST(TestKanbanActionPaths)
#include "TestKanbanActionPaths.moc"
