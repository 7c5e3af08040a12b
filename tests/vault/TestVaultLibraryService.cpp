#include "activity/ActivityViewModel.h"
#include "activity/CaptureOperations.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultLibraryService.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

// Operations that record each call and answer as the row asks.
struct ScriptedLibrary
{
    QStringList calls;
    bool accept = true;
    CaptureOperations operations;

    ScriptedLibrary()
    {
        const auto answer = [this](const QString& name) {
            return [this, name](CancelToken, QUrl, QString, QString project, QString a, QString b) -> QCoro::Task<bool> {
                calls << QStringList{name, project, a, b}.join(u':');
                co_return accept;
            };
        };
        operations.createVaultFolder = answer(QStringLiteral("create"));
        operations.moveVaultFolder = answer(QStringLiteral("move"));
        operations.deleteVaultFolder = [this](CancelToken, QUrl, QString, QString project, QString path) -> QCoro::Task<bool> {
            calls << QStringLiteral("deleteFolder:%1:%2").arg(project, path);
            co_return accept;
        };
        operations.deleteCaptureProject = [this](CancelToken, QUrl, QString, QString project) -> QCoro::Task<bool> {
            calls << QStringLiteral("deleteProject:") + project;
            co_return accept;
        };
        operations.reorderCaptureProjects = [this](CancelToken, QUrl, QString, QStringList ids) -> QCoro::Task<bool> {
            calls << QStringLiteral("reorder:") + ids.join(u',');
            co_return accept;
        };
        operations.fetchCaptureProjects = [this](CancelToken, QUrl, QString) -> QCoro::Task<> {
            calls << QStringLiteral("projects");
            co_return;
        };
        operations.updateCapture = [this](CancelToken, QUrl, QString, QString id, QString, QString, QStringList,
                                          std::optional<QStringList>) -> QCoro::Task<bool> {
            calls << QStringLiteral("update:") + id;
            co_return accept;
        };
        operations.fetchPatternWorkspace = [this](CancelToken, QUrl, QString, QString project,
                                                  QStringList scoped) -> QCoro::Task<> {
            calls << QStringLiteral("workspace:%1:%2").arg(project, scoped.join(u','));
            co_return;
        };
    }
};

} // namespace

// The vault library's changes: what goes out, what a refusal says and when the workspace reloads.
class TestVaultLibraryService : public QObject
{
    Q_OBJECT
private slots:
    void changes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("reloads");
        QTest::newRow("create") << "create" << true << QStringList{"create:p:a:Soups"} << QString() << 1;
        QTest::newRow("create refused") << "create" << false << QStringList{"create:p:a:Soups"}
                                        << "Could not create the folder." << 0;
        QTest::newRow("create blank") << "create blank" << true << QStringList() << QString() << 0;
        QTest::newRow("move") << "move" << true << QStringList{"move:p:a:b"} << QString() << 1;
        QTest::newRow("move refused") << "move" << false << QStringList{"move:p:a:b"} << "Could not move the folder." << 1;
        QTest::newRow("delete folder") << "delete folder" << true << QStringList{"deleteFolder:p:a"} << QString() << 1;
        QTest::newRow("delete folder refused") << "delete folder" << false << QStringList{"deleteFolder:p:a"}
                                               << "Could not delete the folder." << 1;
        QTest::newRow("delete project") << "delete project" << true << QStringList{"deleteProject:p"} << QString() << 1;
        QTest::newRow("delete project refused") << "delete project" << false << QStringList{"deleteProject:p"}
                                                << "Could not delete the project." << 1;
        QTest::newRow("reorder") << "reorder" << true << QStringList{"reorder:q,p"} << QString() << 0;
        QTest::newRow("reorder refused") << "reorder" << false << QStringList{"reorder:q,p", "projects"}
                                         << "Could not reorder projects." << 0;
        QTest::newRow("save") << "save" << true << QStringList{"update:n1", "workspace::"} << QString() << 0;
        QTest::newRow("save refused") << "save" << false << QStringList{"update:n1"} << "Could not save the note." << 0;
    }

    void changes()
    {
        QFETCH(QString, change);
        QFETCH(bool, accept);
        QFETCH(QStringList, calls);
        QFETCH(QString, failure);
        QFETCH(int, reloads);
        ScriptedLibrary library;
        library.accept = accept;
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        QStringList failures;
        int reloaded = 0;
        const VaultLibraryService service(&endpoint, &library.operations,
                                          {[&](const QString& text) { failures << text; }, [&] { ++reloaded; }});
        CancelToken token;
        if (change == QLatin1String("create"))
            QCoro::waitFor(service.createFolder(token, "p", "a", QStringLiteral(" Soups\n")));
        else if (change == QLatin1String("create blank"))
            QCoro::waitFor(service.createFolder(token, "p", "a", QStringLiteral(" \n ")));
        else if (change == QLatin1String("move"))
            QCoro::waitFor(service.moveFolder(token, "p", "a", "b"));
        else if (change == QLatin1String("delete folder"))
            QCoro::waitFor(service.deleteFolder(token, "p", "a"));
        else if (change == QLatin1String("delete project"))
            QCoro::waitFor(service.deleteProject(token, "p"));
        else if (change == QLatin1String("reorder"))
            QCoro::waitFor(service.reorderProjects(token, {"q", "p"}));
        else {
            if (!accept)
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to update capture")));
            ProactiveInboxItem note;
            note.id = QStringLiteral("n1");
            QCOMPARE(QCoro::waitFor(service.saveNote(token, note, "T", "B", {}, std::nullopt)), accept);
        }
        QCOMPARE(library.calls, calls);
        QCOMPARE(failures.join(u'|'), failure);
        QCOMPARE(reloaded, reloads);
    }

    void withoutABackendNothingGoesOut()
    {
        ScriptedLibrary library;
        StaticBackendEndpoint idle;
        QStringList failures;
        int reloaded = 0;
        const VaultLibraryService service(&idle, &library.operations,
                                          {[&](const QString& text) { failures << text; }, [&] { ++reloaded; }});
        CancelToken token;
        QCoro::waitFor(service.createFolder(token, "p", "", "Soups"));
        QCoro::waitFor(service.deleteFolder(token, "p", "a"));
        QCoro::waitFor(service.deleteProject(token, "p"));
        QCoro::waitFor(service.reorderProjects(token, {"p"}));
        QVERIFY(!QCoro::waitFor(service.saveNote(token, ProactiveInboxItem(), "T", "B", {}, std::nullopt)));
        QVERIFY(library.calls.isEmpty());
        QVERIFY(failures.isEmpty());
        QCOMPARE(reloaded, 0);
    }

    void foldersAndProjectsAgainstTheStandin()
    {
        VaultStandinNotes standin;
        QVERIFY(standin.start());
        ActivityViewModel model;
        const CaptureOperations operations = CaptureOperations::forActivityModel(&model);
        QStringList failures;
        int reloaded = 0;
        const VaultLibraryService service(&standin.endpoint, &operations,
                                          {[&](const QString& text) { failures << text; }, [&] { ++reloaded; }});
        const QString projectID = standin.send("POST", QStringLiteral("capture_projects"), {{"name", "Recipes"}})
                                      .body.value("project")
                                      .toObject()
                                      .value("id")
                                      .toString();
        QVERIFY(!projectID.isEmpty());
        const auto folders = [&] {
            for (const QJsonValue& project : standin.send("GET", QStringLiteral("capture_projects")).body.value("projects").toArray())
                if (project.toObject().value("id").toString() == projectID)
                    return project.toObject().value("metadata").toObject().value("vault_folder_paths").toArray();
            return QJsonArray();
        };
        CancelToken token;
        QCoro::waitFor(service.createFolder(token, projectID, QString(), QStringLiteral("Soups")));
        QCoro::waitFor(service.createFolder(token, projectID, QString(), QStringLiteral("Breads")));
        QVERIFY(folders().contains(QJsonValue("Soups")));
        QCOMPARE(reloaded, 2);
        QCoro::waitFor(service.moveFolder(token, projectID, QStringLiteral("Breads"), QStringLiteral("Soups")));
        QVERIFY(folders().contains(QJsonValue("Soups/Breads")));
        QCoro::waitFor(service.deleteFolder(token, projectID, QStringLiteral("Soups/Breads")));
        QVERIFY(!folders().contains(QJsonValue("Soups/Breads")));
        QVERIFY(failures.isEmpty());
        // A path outside the project is refused, and said so.
        QCoro::waitFor(service.createFolder(token, projectID, QStringLiteral("../x"), QStringLiteral("y")));
        QCOMPARE(failures, QStringList{"Could not create the folder."});
        QCoro::waitFor(service.deleteProject(token, projectID));
        bool listed = false;
        for (const QJsonValue& project : standin.send("GET", QStringLiteral("capture_projects")).body.value("projects").toArray())
            listed = listed || project.toObject().value("id").toString() == projectID;
        QVERIFY(!listed);
        QCOMPARE(failures.size(), 1);
    }
};

KAVO_TEST(TestVaultLibraryService)
#include "TestVaultLibraryService.moc"
