#include "activity/ActivityNotesArchive.h"
#include "activity/ActivityViewModel.h"
#include "activity/CaptureTestSupport.h"
#include "activity/InboxRowParsers.h"
#include "app/ScriptedHttpServer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

ProactiveInboxItem captureRecord(const QString& id, const QString& status, const QString& projectID = {},
                                 const QString& deletedAt = {}, const QString& ts = {})
{
    ProactiveInboxItem item;
    item.id = id;
    item.itemType = QStringLiteral("capture");
    item.content = id;
    item.status = status;
    item.projectID = projectID;
    item.deletedAt = deletedAt;
    item.ts = ts;
    return item;
}

// A model whose lists were filled with the backend's reading of the stand-in's rows.
struct StandinLists
{
    ActivityStandin standin;
    ActivityViewModel model;

    QUrl base() const { return standin.backend.baseUrl(); }
    QString token() const { return standin.backend.token(); }
};

} // namespace

// Archiving, filing, updating, deleting and restoring notes: the lists follow the backend's answer.
class TestCaptureOperations : public QObject
{
    Q_OBJECT
private slots:
    void applyCaptureToListsPlacesOneCaptureInEveryList_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("deletedAt");
        QTest::addColumn<QStringList>("inbox");
        QTest::addColumn<QStringList>("archived");
        QTest::addColumn<QStringList>("workspace");
        QTest::newRow("inbox note replaces in place") << "inbox" << "" << "" << QStringList{"a", "c"} << QStringList{"x"}
                                                      << QStringList{"a", "c"};
        QTest::newRow("filed leaves the inbox") << "filed" << "p1" << "" << QStringList{"a"} << QStringList{"x"}
                                                << QStringList{"a", "c"};
        QTest::newRow("archived goes to the archived front") << "archived" << "" << "" << QStringList{"a"}
                                                             << QStringList{"c", "x"} << QStringList{"a", "c"};
        QTest::newRow("deleted leaves every list") << "inbox" << "" << "2026-01-01T00:00:00Z" << QStringList{"a"}
                                                   << QStringList{"x"} << QStringList{"a"};
    }
    void applyCaptureToListsPlacesOneCaptureInEveryList()
    {
        QFETCH(QString, status);
        QFETCH(QString, projectID);
        QFETCH(QString, deletedAt);
        ActivityViewModel model;
        // Start: inbox [a, c], archived [x], workspace [a, c, x]; then apply c with the row's state.
        model.applyCaptureToLists(captureRecord(QStringLiteral("x"), QStringLiteral("archived")));
        model.applyCaptureToLists(captureRecord(QStringLiteral("c"), QStringLiteral("inbox")));
        model.applyCaptureToLists(captureRecord(QStringLiteral("a"), QStringLiteral("inbox")));
        QCOMPARE(captureListIDs(model.inboxItems()), (QStringList{"a", "c"}));
        ProactiveInboxItem c = captureRecord(QStringLiteral("c"), status, projectID, deletedAt);
        model.applyCaptureToLists(c);
        QTEST(captureListIDs(model.inboxItems()), "inbox");
        QTEST(captureListIDs(model.archivedInboxItems()), "archived");
        QStringList workspace = captureListIDs(model.projectWorkspaceItems());
        workspace.removeAll(QStringLiteral("x"));
        QTEST(workspace, "workspace");
    }

    void aNoteMovesThroughTheFourLists()
    {
        StandinLists lists;
        QVERIFY(lists.standin.start());
        const QJsonObject row = storeStandinNote(lists.standin, QStringLiteral("Travel plans"));
        const QString id = row.value(QStringLiteral("id")).toString();
        QVERIFY(lists.model.upsertCaptureFromCreateRow(row));
        QCOMPARE(captureListIDs(lists.model.inboxItems()), QStringList{id});
        QVERIFY(lists.model.pendingOptimisticCaptureByID().contains(id));

        const quint64 archivedGeneration = lists.model.archive()->archivedInboxFetchGeneration();
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.archiveCapture(t, lists.base(), lists.token(), id); }));
        QVERIFY(lists.model.inboxItems().isEmpty());
        QCOMPARE(captureListIDs(lists.model.archivedInboxItems()), QStringList{id});
        QCOMPARE(lists.model.archive()->archivedInboxFetchGeneration(), archivedGeneration + 1);
        QVERIFY(!lists.model.pendingOptimisticCaptureByID().contains(id));

        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.unarchiveCapture(t, lists.base(), lists.token(), id); }));
        QCOMPARE(captureListIDs(lists.model.inboxItems()), QStringList{id});
        QVERIFY(lists.model.archivedInboxItems().isEmpty());

        const QString project = storeStandinProject(lists.standin, QStringLiteral("Trips"));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return lists.model.fileCapture(t, lists.base(), lists.token(), id, project, QStringLiteral("  \n "));
        }));
        QVERIFY(lists.model.inboxItems().isEmpty());
        QCOMPARE(lists.model.projectWorkspaceItems().value(0).projectName, QStringLiteral("Trips"));

        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.deleteCapture(t, lists.base(), lists.token(), id); }));
        QVERIFY(lists.model.projectWorkspaceItems().isEmpty());
        QCOMPARE(captureListIDs(lists.model.deletedVaultItems()), QStringList{id});
        QVERIFY(lists.model.archive()->pendingOptimisticDeletedCaptureIDs().contains(id));

        const std::optional<ProactiveInboxItem> restored = runCaptureTask<std::optional<ProactiveInboxItem>>(
            [&](CancelToken t) { return lists.model.restoreCapture(t, lists.base(), lists.token(), id); });
        QVERIFY(restored);
        QVERIFY(restored->deletedAt.isEmpty());
        QVERIFY(lists.model.deletedVaultItems().isEmpty());
        QVERIFY(!lists.model.archive()->pendingOptimisticDeletedCaptureIDs().contains(id));
        QCOMPARE(captureListIDs(lists.model.projectWorkspaceItems()), QStringList{id});

        // The Recently Deleted load keeps a note deleted here until the backend lists it.
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.deleteCapture(t, lists.base(), lists.token(), id); }));
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return lists.model.loadDeletedVaultItems(t, lists.base(), lists.token()); }));
        QCOMPARE(captureListIDs(lists.model.deletedVaultItems()), QStringList{id});
        QVERIFY(!lists.model.archive()->pendingOptimisticDeletedCaptureIDs().contains(id));
        QVERIFY(!lists.model.deletedVaultLoading());
    }

    void updateAndProcessSendWhatTheRowsNeed()
    {
        StandinLists lists;
        QVERIFY(lists.standin.start());
        const QJsonObject row = storeStandinNote(lists.standin, QStringLiteral("Draft"));
        const QString id = row.value(QStringLiteral("id")).toString();
        QVERIFY(lists.model.upsertCaptureFromCreateRow(row));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return lists.model.updateCapture(t, lists.base(), lists.token(), id, QStringLiteral("Final"), QStringLiteral("Body"),
                                             {QStringLiteral("#work")}, QStringList());
        }));
        QCOMPARE(lists.model.inboxItems().value(0).tags, QStringList{QStringLiteral("#work")});
        QCOMPARE(lists.model.inboxItems().value(0).body, QStringLiteral("Body"));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.processCaptures(t, lists.base(), lists.token(), id); }));
        // A refused status changes nothing.
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) {
            return lists.model.updateCapture(t, lists.base(), lists.token(), QStringLiteral("cap_missing"), QString(), QString(), {},
                                             std::nullopt);
        }));
    }

    void requestsCarryTheBodiesTheOperationsSpecify()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.method == "DELETE")
                return ScriptedHttpServer::json(404, "{}");
            return ScriptedHttpServer::json(200, "{\"capture\":{\"id\":\"c1\",\"item_type\":\"capture\",\"title\":\"T\","
                                                 "\"status\":\"filed\",\"project_id\":\"p\"}}");
        });
        ActivityViewModel model;
        const QUrl base = server.baseUrl();
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.fileCapture(t, base, "k", "c1", "p", "  "); }));
        QCOMPARE(server.requests.last().body, QByteArray("{\"project_id\":\"p\"}"));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.updateCapture(t, base, "k", "c1", "T", "B", {}, std::nullopt); }));
        QVERIFY(!server.requests.last().body.contains("attachment_refs"));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.updateCapture(t, base, "k", "c1", "T", "B", {}, QStringList()); }));
        QVERIFY(server.requests.last().body.contains("\"attachment_refs\":[]"));
        // A 404 for the capture's own id: already gone, so deleted.
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.deleteCapture(t, base, "k", "c1"); }));
        QCOMPARE(server.requests.last().target, QByteArray("/captures/c1"));
        // A refused id went out as "_invalid_id_": that 404 says nothing about this note.
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) { return model.deleteCapture(t, base, "k", "a/../b"); }));
        QCOMPARE(server.requests.last().target, QByteArray("/captures/_invalid_id_"));
        // Archiving an id no list holds dismisses nothing and sends nothing.
        const qsizetype sent = server.requests.size();
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) { return model.archiveCapture(t, base, "k", "nowhere"); }));
        QCOMPARE(server.requests.size(), sent);
    }

    void archivingAnActionCardDismissesIt()
    {
        StandinLists lists;
        QVERIFY(lists.standin.start());
        lists.standin.send("POST", QStringLiteral("test/action_cards"), QStringLiteral("{'id':'card1','title':'Tidy the desk'}"));
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return lists.model.loadInbox(t, lists.base(), lists.token()); }));
        QVERIFY(captureListIDs(lists.model.inboxItems()).contains(QStringLiteral("card1")));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return lists.model.archiveCapture(t, lists.base(), lists.token(), "card1"); }));
        QVERIFY(!captureListIDs(lists.model.inboxItems()).contains(QStringLiteral("card1")));
        const QJsonArray cards = lists.standin.send("GET", QStringLiteral("action_cards")).body.value(QStringLiteral("cards")).toArray();
        QCOMPARE(cards.first().toObject().value(QStringLiteral("state")).toString(), QStringLiteral("dismissed"));
    }

    void pendingCreatedCapturesAreCappedByAge()
    {
        ActivityViewModel model;
        for (int i = 0; i < 33; ++i) {
            const QString ts = QStringLiteral("2026-01-01T00:00:%1Z").arg(i, 2, 10, QLatin1Char('0'));
            model.rememberOptimisticCapture(captureRecord(QStringLiteral("n%1").arg(i), QStringLiteral("inbox"), {}, {}, ts));
        }
        QCOMPARE(model.pendingOptimisticCaptureByID().size(), 32);
        QVERIFY(!model.pendingOptimisticCaptureByID().contains(QStringLiteral("n0")));
        model.rememberOptimisticCapture(captureRecord(QStringLiteral("n5"), QStringLiteral("filed")));
        QCOMPARE(model.pendingOptimisticCaptureByID().size(), 32);
        QVERIFY(!model.upsertCaptureFromCreateRow(QJsonObject{{QStringLiteral("title"), QStringLiteral("no id")}}));
    }
};

KAVO_TEST(TestCaptureOperations)
#include "TestCaptureOperations.moc"
