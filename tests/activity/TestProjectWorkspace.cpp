#include "activity/ActivityProjectWorkspace.h"
#include "activity/ActivityViewModel.h"
#include "activity/CaptureTestSupport.h"
#include "app/ScriptedHttpServer.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QUrlQuery>

namespace {

QByteArray workspaceRows(const QStringList& ids, const QString& projectID = {})
{
    QByteArray rows;
    for (const QString& id : ids) {
        if (!rows.isEmpty())
            rows += ',';
        rows += "{\"id\":\"" + id.toUtf8() + "\",\"title\":\"" + id.toUtf8() + "\",\"item_type\":\"capture\",\"project_id\":\""
                + projectID.toUtf8() + "\",\"created_at\":\"2026-01-01T00:00:00Z\"}";
    }
    return rows;
}

QByteArray workspacePage(const QStringList& ids, bool hasMore, const QString& projectID = {})
{
    return "{\"ok\":true,\"has_more\":" + QByteArray(hasMore ? "true" : "false") + ",\"captures\":[" + workspaceRows(ids, projectID)
           + "]}";
}

// Answers captures pages by offset and project, cards and connections from fixed bodies.
struct ScriptedWorkspace
{
    QHash<QString, ScriptedHttpServer::Response> capturePages; // "project@offset"
    ScriptedHttpServer::Response cards = ScriptedHttpServer::json(200, "{\"cards\":[{\"id\":\"card1\",\"title\":\"Card\"}]}");
    ScriptedHttpServer::Response connections =
        ScriptedHttpServer::json(200, "{\"connections\":[{\"id\":\"conn1\",\"summary\":\"Link\"}]}");
    ScriptedHttpServer server;

    ScriptedWorkspace()
    {
        server.setHandler([this](const ScriptedHttpServer::Request& request) {
            const QUrl url(QString::fromUtf8(request.target));
            const QUrlQuery query(url);
            if (url.path() == QLatin1String("/action_cards"))
                return cards;
            if (url.path() == QLatin1String("/connections"))
                return connections;
            const QString key = query.queryItemValue(QStringLiteral("project_id")) + u'@' + query.queryItemValue(QStringLiteral("offset"));
            return capturePages.value(key, ScriptedHttpServer::json(200, workspacePage({}, false)));
        });
    }
};

} // namespace

// The project workspace: whole loads, per-project pages, paging and the guards against lost notes.
class TestProjectWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void aWholeLoadCombinesCapturesCardsConnectionsAndProjects()
    {
        ScriptedWorkspace workspace;
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, workspacePage({"n1", "p1a"}, true)));
        workspace.capturePages.insert("proj@0", ScriptedHttpServer::json(200, workspacePage({"p1b"}, false, "proj")));
        ActivityViewModel model;
        ProactiveInboxItem pending;
        pending.id = QStringLiteral("fresh");
        pending.itemType = QStringLiteral("capture");
        pending.ts = QStringLiteral("2026-02-01T00:00:00Z");
        model.rememberOptimisticCapture(pending);
        QVERIFY(runCaptureVoidTask([&](CancelToken t) {
            return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {QStringLiteral(" proj\n"), QStringLiteral("  ")});
        }));
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()), (QStringList{"fresh", "n1", "p1a", "card1", "conn1", "p1b"}));
        QVERIFY(model.hasMoreWorkspaceCaptures(QString()));
        QVERIFY(!model.hasMoreWorkspaceCaptures(QStringLiteral("proj")));
        QVERIFY(!model.hasMoreWorkspaceCaptures(QStringLiteral("other")));
        QCOMPARE(model.workspace()->loadMoreScopeRevision(), quint64(1));
        QCOMPARE(workspace.server.requestCount("project_id=proj"), 1);
        QVERIFY(!model.projectWorkspaceLoading());

        // The next page appends only new notes; an empty page ends the scope without moving its offset.
        workspace.capturePages.insert("@2", ScriptedHttpServer::json(200, workspacePage({"n1", "n2"}, true)));
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadMoreWorkspaceCaptures(t, workspace.server.baseUrl(), "k", QString()); }));
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()).last(), QStringLiteral("n2"));
        QCOMPARE(model.workspace()->loadMoreOffsetByScope().value(QString()), 4);
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadMoreWorkspaceCaptures(t, workspace.server.baseUrl(), "k", QString()); }));
        QVERIFY(!model.hasMoreWorkspaceCaptures(QString()));
        QCOMPARE(model.workspace()->loadMoreOffsetByScope().value(QString()), 4);
        QVERIFY(!model.projectWorkspaceLoadMoreError());
        // Without a further page nothing is sent.
        const int sent = workspace.server.requestCount("/captures");
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadMoreWorkspaceCaptures(t, workspace.server.baseUrl(), "k", QString()); }));
        QCOMPARE(workspace.server.requestCount("/captures"), sent);
    }

    void duplicateOnlyPagesStopAfterFive()
    {
        ScriptedWorkspace workspace;
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, workspacePage({"a"}, true)));
        for (int offset = 1; offset <= 6; ++offset)
            workspace.capturePages.insert(QStringLiteral("@%1").arg(offset), ScriptedHttpServer::json(200, workspacePage({"a"}, true)));
        ActivityViewModel model;
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        const int before = workspace.server.requestCount("/captures");
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadMoreWorkspaceCaptures(t, workspace.server.baseUrl(), "k", QString()); }));
        QCOMPARE(workspace.server.requestCount("/captures") - before, 5);
        QCOMPARE(model.projectWorkspaceLoadMoreError(), std::optional<QString>(QStringLiteral("Could not load more notes.")));
        QVERIFY(!model.hasMoreWorkspaceCaptures(QString()));
        QCOMPARE(model.workspace()->loadMoreOffsetByScope().value(QString()), 6);
    }

    void failuresKeepWhatIsShown()
    {
        ScriptedWorkspace workspace;
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, "{\"ok\":false,\"captures\":[]}"));
        ActivityViewModel model;
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        QCOMPARE(model.projectWorkspaceError(), std::optional<QString>(QStringLiteral("Could not load notes.")));
        QVERIFY(model.projectWorkspaceItems().isEmpty());
        QVERIFY(!model.projectWorkspaceLoading());

        // Cards fail: the workspace is published without them.
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, "{\"captures\":[" + workspaceRows({"a"}) + "]}"));
        workspace.cards = ScriptedHttpServer::json(500, "{}");
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()), (QStringList{"a", "conn1"}));
        QVERIFY(!model.projectWorkspaceError());

        // A failed page or all-empty answers keep the list and the paging state.
        const quint64 revision = model.workspace()->loadMoreScopeRevision();
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(503, "{}"));
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()), (QStringList{"a", "conn1"}));
        QVERIFY(!model.projectWorkspaceError());
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, workspacePage({}, false)));
        workspace.connections = ScriptedHttpServer::json(200, "{\"connections\":[]}");
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()), (QStringList{"a", "conn1"}));
        QCOMPARE(model.workspace()->loadMoreScopeRevision(), revision);
    }

    void onlyTheNewestOfOverlappingLoadsPublishes()
    {
        ScriptedWorkspace workspace;
        ScriptedHttpServer::Response slow = ScriptedHttpServer::json(200, workspacePage({"old"}, false));
        slow.delayMs = 400;
        workspace.capturePages.insert("@0", slow);
        ActivityViewModel model;
        bool firstDone = false;
        OwnedTask first;
        first.start([&](CancelToken t) -> QCoro::Task<> {
            co_await t.task(model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}));
            firstDone = true;
        });
        QTRY_COMPARE(workspace.server.requestCount("/captures"), 1);
        workspace.capturePages.insert("@0", ScriptedHttpServer::json(200, workspacePage({"new"}, false)));
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, workspace.server.baseUrl(), "k", {}); }));
        QTRY_VERIFY(firstDone);
        QCOMPARE(captureListIDs(model.projectWorkspaceItems()).first(), QStringLiteral("new"));
        QVERIFY(!model.projectWorkspaceLoading());
    }

    void archivedAndDeletedLoadsMergeAndDropOvertakenReplies()
    {
        ScriptedHttpServer::Response archived = ScriptedHttpServer::json(
            200, "{\"captures\":[{\"id\":\"a1\",\"title\":\"A\",\"status\":\"archived\"},{\"id\":\"i1\",\"title\":\"I\",\"status\":\"inbox\"}]}");
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("deleted_only"))
                return ScriptedHttpServer::json(500, "{}");
            return archived;
        });
        ActivityViewModel model;
        ProactiveInboxItem mine;
        mine.id = QStringLiteral("mine");
        mine.itemType = QStringLiteral("capture");
        mine.status = QStringLiteral("archived");
        model.applyCaptureToLists(mine);
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadArchivedInbox(t, server.baseUrl(), "k"); }));
        QCOMPARE(captureListIDs(model.archivedInboxItems()), (QStringList{"mine", "a1"}));
        QVERIFY(server.requests.last().target.contains("status=archived&limit=50"));

        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadDeletedVaultItems(t, server.baseUrl(), "k"); }));
        QCOMPARE(model.deletedVaultError(), std::optional<QString>(QStringLiteral("Could not load Recently Deleted")));
        QVERIFY(!model.deletedVaultLoading());

        // A capture operation during the load drops its reply; the loading state still ends.
        archived.delayMs = 300;
        bool done = false;
        OwnedTask load;
        load.start([&](CancelToken t) -> QCoro::Task<> {
            co_await t.task(model.loadArchivedInbox(t, server.baseUrl(), "k"));
            done = true;
        });
        QVERIFY(model.archivedInboxLoading());
        model.removeDeletedCaptureLocally(QStringLiteral("mine"));
        QTRY_VERIFY(done);
        QCOMPARE(captureListIDs(model.archivedInboxItems()), (QStringList{"a1"}));
        QVERIFY(!model.archivedInboxLoading());
        QCOMPARE(captureListIDs(model.deletedVaultItems()), QStringList{"mine"});
    }
};

KAVO_TEST(TestProjectWorkspace)
#include "TestProjectWorkspace.moc"
