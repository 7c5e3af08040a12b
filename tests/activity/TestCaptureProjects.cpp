#include "activity/ActivityViewModel.h"
#include "activity/CaptureTestSupport.h"
#include "app/ScriptedHttpServer.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

QStringList projectIDs(const ActivityViewModel& model)
{
    QStringList ids;
    for (const CaptureProject& project : model.captureProjects())
        ids << project.id;
    return ids;
}

} // namespace

// Capture projects and their vault folders change only after the backend accepted.
class TestCaptureProjects : public QObject
{
    Q_OBJECT
private slots:
    void projectsAndFoldersAgainstTheStandin()
    {
        ActivityStandin standin;
        QVERIFY(standin.start());
        ActivityViewModel model;
        const QUrl base = standin.backend.baseUrl();
        const QString token = standin.backend.token();

        QVERIFY(!runCaptureTask<std::optional<CaptureProject>>(
            [&](CancelToken t) { return model.createCaptureProject(t, base, token, QStringLiteral(" \n\t ")); }));
        const std::optional<CaptureProject> work = runCaptureTask<std::optional<CaptureProject>>(
            [&](CancelToken t) { return model.createCaptureProject(t, base, token, QStringLiteral("  Work ")); });
        QVERIFY(work);
        QCOMPARE(work->name, QStringLiteral("Work"));
        const std::optional<CaptureProject> home = runCaptureTask<std::optional<CaptureProject>>(
            [&](CancelToken t) { return model.createCaptureProject(t, base, token, QStringLiteral("Home")); });
        QVERIFY(home);
        QCOMPARE(projectIDs(model), (QStringList{home->id, work->id}));

        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return model.createVaultFolder(t, base, token, work->id, QString(), QStringLiteral("a"));
        }));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return model.createVaultFolder(t, base, token, work->id, QStringLiteral("a"), QStringLiteral("b"));
        }));
        // The create reply is not read: the list changes with the move that carries the project.
        QVERIFY(model.captureProjects().at(1).vaultFolderPaths.isEmpty());
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return model.createVaultFolder(t, base, token, work->id, QString(), QStringLiteral("c"));
        }));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return model.moveVaultFolder(t, base, token, work->id, QStringLiteral("a"), QStringLiteral("c"));
        }));
        QCOMPARE(model.captureProjects().at(1).vaultFolderPaths, (QStringList{"c/a", "c/a/b", "c"}));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) {
            return model.deleteVaultFolder(t, base, token, work->id, QStringLiteral("c/a"));
        }));
        QCOMPARE(model.captureProjects().at(1).vaultFolderPaths, QStringList{"c"});
        // A path leaving the project is refused by the backend and changes nothing.
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) {
            return model.createVaultFolder(t, base, token, work->id, QStringLiteral("../x"), QStringLiteral("y"));
        }));

        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.reorderCaptureProjects(t, base, token, {work->id, home->id}); }));
        QCOMPARE(projectIDs(model), (QStringList{work->id, home->id}));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.deleteCaptureProject(t, base, token, home->id); }));
        QCOMPARE(projectIDs(model), QStringList{work->id});
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) { return model.deleteCaptureProject(t, base, token, QStringLiteral("a/b")); }));
    }

    void repliesDecideWhatChanges()
    {
        QByteArray createReply = "{\"project\":{\"id\":\"p1\"}}";
        int folderStatus = 200;
        QByteArray folderReply;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("vault_folders"))
                return ScriptedHttpServer::json(folderStatus, folderReply);
            if (request.target.contains("delete") || request.target.contains("reorder"))
                return ScriptedHttpServer::json(200, "{}");
            return ScriptedHttpServer::json(200, createReply);
        });
        ActivityViewModel model;
        const QUrl base = server.baseUrl();
        // No name in the reply: the trimmed name that was sent.
        std::optional<CaptureProject> created =
            runCaptureTask<std::optional<CaptureProject>>([&](CancelToken t) { return model.createCaptureProject(t, base, "k", " Notes "); });
        QCOMPARE(created->name, QStringLiteral("Notes"));
        // A name with blanks is kept as sent; an id already listed leaves the list alone.
        createReply = "{\"project\":{\"id\":\"p1\",\"name\":\" Spaced \"}}";
        created = runCaptureTask<std::optional<CaptureProject>>([&](CancelToken t) { return model.createCaptureProject(t, base, "k", "x"); });
        QCOMPARE(created->name, QStringLiteral(" Spaced "));
        QCOMPARE(model.captureProjects().size(), 1);
        QCOMPARE(model.captureProjects().first().name, QStringLiteral("Notes"));
        createReply = "{\"project\":{\"id\":\"p2\",\"name\":\"Two\"}}";
        runCaptureTask<std::optional<CaptureProject>>([&](CancelToken t) { return model.createCaptureProject(t, base, "k", "Two"); });
        createReply = "{\"project\":{\"id\":\"p3\",\"name\":\"Three\"}}";
        runCaptureTask<std::optional<CaptureProject>>([&](CancelToken t) { return model.createCaptureProject(t, base, "k", "Three"); });
        QCOMPARE(projectIDs(model), (QStringList{"p3", "p2", "p1"}));

        // Reorder keeps only the named ids; unknown ones are skipped.
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.reorderCaptureProjects(t, base, "k", {"p1", "zz", "p3"}); }));
        QCOMPARE(projectIDs(model), (QStringList{"p1", "p3"}));

        // Folder replies: an empty body or an unknown project changes nothing; 500 fails.
        folderReply = "";
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.deleteVaultFolder(t, base, "k", "p1", "a"); }));
        folderReply = "{\"project\":{\"id\":\"nope\",\"metadata\":{\"vault_folder_paths\":[\"q\"]}}}";
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.moveVaultFolder(t, base, "k", "p1", "a", ""); }));
        QCOMPARE(projectIDs(model), (QStringList{"p1", "p3"}));
        folderReply = "{\"project\":{\"id\":\"p3\",\"metadata\":{\"vault_folder_paths\":[\"q\"]}}}";
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.moveVaultFolder(t, base, "k", "p3", "a", ""); }));
        QCOMPARE(model.captureProjects().at(1).vaultFolderPaths, QStringList{"q"});
        QCOMPARE(model.captureProjects().at(1).name, QString());
        folderStatus = 500;
        QVERIFY(!runCaptureTask<bool>([&](CancelToken t) { return model.deleteVaultFolder(t, base, "k", "p3", "q"); }));
        QVERIFY(runCaptureTask<bool>([&](CancelToken t) { return model.deleteCaptureProject(t, base, "k", "a/b"); }));
        QCOMPARE(server.requests.last().target, QByteArray("/capture_projects/_invalid_id_/delete"));
    }
};

KAVO_TEST(TestCaptureProjects)
#include "TestCaptureProjects.moc"
