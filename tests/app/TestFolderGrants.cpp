#include "app/AwaitTask.h"
#include "app/FolderGrants.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Answers like a user would, after a short think.
class ScriptedPrompter : public FolderGrantPrompter
{
public:
    bool confirm = true;
    std::optional<QString> folder;
    std::chrono::milliseconds thinking{20};
    int confirmations = 0;
    int choosers = 0;
    int refusals = 0;
    int saveFailures = 0;
    std::optional<QString> startDirectorySeen;

    QCoro::Task<bool> confirmChooseFolder(CancelToken token, QString, QString) override
    {
        ++confirmations;
        co_await token.sleep(thinking);
        co_return confirm;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(CancelToken token, QString, std::optional<QString> start) override
    {
        ++choosers;
        startDirectorySeen = start;
        co_await token.sleep(thinking);
        const std::optional<QString> answer = folder; // the script stays as it is
        co_return answer;
    }
    QCoro::Task<> showRefusal(CancelToken) override
    {
        ++refusals;
        co_return;
    }
    QCoro::Task<> showSaveFailure(CancelToken) override
    {
        ++saveFailures;
        co_return;
    }
};

using Grant = std::optional<QString>;

QString makeFolder(const QString& relative)
{
    const QString path = QDir::home().filePath(relative);
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

} // namespace

class TestFolderGrants : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

    QCoro::Task<Grant> grant(CancelToken token, BackendEndpoint* endpoint, ScriptedPrompter* prompter,
                             std::optional<QString> suggested = std::nullopt)
    {
        co_return co_await token.task(grantFolderAccess(token, endpoint, prompter, QStringLiteral("Allow a folder"),
                                                        QStringLiteral("Kavo needs a folder."), std::nullopt, suggested));
    }

    QStringList allowedOnBackend()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        const auto list = awaitTask<std::optional<QStringList>>([&](CancelToken t) { return fetchAllowedDirectories(t, &endpoint); });
        return list && *list ? **list : QStringList{"<unreadable>"};
    }

    void setAllowedOnBackend(const QStringList& folders)
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        QVERIFY(*awaitTask<bool>([&](CancelToken t) { return saveAllowedDirectories(t, folders, &endpoint); }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void init()
    {
        setAllowedOnBackend({});
        UserDefaults::standard().remove(QString::fromLatin1(kFolderBookmarksKey));
    }

    void tooBroadFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("disallowed");
        const QString home = QDir::homePath();
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks") << "  \n" << true;
        for (const char* broad : {"/", "/home", "/root", "/media", "/mnt", "/run/media", "/usr", "/etc", "/var", "/proc",
                                  "/sys", "/dev", "/boot", "/run"})
            QTest::newRow(broad) << QString::fromLatin1(broad) << true;
        QTest::newRow("trailing slash") << "/usr/" << true;
        QTest::newRow("dot dot") << "/usr/lib/.." << true;
        QTest::newRow("home") << home << true;
        QTest::newRow("home slash") << home + "/" << true;
        QTest::newRow("home dot") << home + "/./" << true;
        QTest::newRow("home blanks") << " " + home + " " << true;
        QTest::newRow("documents") << home + "/Documents" << false;
        QTest::newRow("var tmp") << "/var/tmp" << false;
        QTest::newRow("usr local") << "/usr/local" << false;
        QTest::newRow("proc child") << "/proc/self" << false;
        QTest::newRow("ssh") << home + "/.ssh" << true;
        QTest::newRow("ssh slash") << home + "/.ssh/" << true;
        QTest::newRow("inside ssh") << home + "/.ssh/keys" << true;
        QTest::newRow("into ssh by dots") << home + "/Documents/../.ssh/x" << true;
        QTest::newRow("gnupg") << home + "/.gnupg" << true;
        QTest::newRow("inside gnupg") << home + "/.gnupg/private-keys-v1.d" << true;
        QTest::newRow("ssh prefix") << home + "/.sshfs" << false;
        QTest::newRow("other dot folder") << home + "/.config" << false;
    }
    void tooBroadFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, disallowed);
        QCOMPARE(isDisallowedFolder(path), disallowed);
    }

    void linkToHomeIsTooBroad()
    {
        const QString link = makeFolder("links") + "/my-home";
        QVERIFY(QFile::link(QDir::homePath(), link));
        QVERIFY(isDisallowedFolder(link));
    }

    void linkIntoSshIsTooBroad()
    {
        const QString ssh = QDir::homePath() + "/.ssh";
        QVERIFY(QDir().mkpath(ssh + "/keys"));
        const QString link = makeFolder("links") + "/keys";
        QVERIFY(QFile::link(ssh + "/keys", link));
        QVERIFY(isDisallowedFolder(link));
    }

    void coverage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("covered");
        QTest::newRow("same") << "/data/work" << QStringList{"/data/work"} << true;
        QTest::newRow("inside") << "/data/work/a/b" << QStringList{"/data/work"} << true;
        QTest::newRow("trailing slash entry") << "/data/work/a" << QStringList{"/data/work/"} << true;
        QTest::newRow("trailing slash same") << "/data/work" << QStringList{" /data/work/ "} << true;
        QTest::newRow("sibling prefix") << "/data/workshop" << QStringList{"/data/work"} << false;
        QTest::newRow("dots resolved") << "/data/work/../work/x" << QStringList{"/data/work"} << true;
        QTest::newRow("escape by dots") << "/data/work/../secret" << QStringList{"/data/work"} << false;
        QTest::newRow("blank entries") << "/data/work" << QStringList{"", "  "} << false;
        QTest::newRow("root entry") << "/anything" << QStringList{"/"} << true;
    }
    void coverage()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, allowed);
        QFETCH(bool, covered);
        QCOMPARE(isCoveredByAllowedFolder(path, allowed), covered);
    }

    void bookmarksRememberCanonicalPaths()
    {
        const QString folder = makeFolder("Projects/alpha");
        QVERIFY(!restoreFolderBookmark(folder));
        saveFolderBookmark(folder);
        QCOMPARE(UserDefaults::standard().value(kFolderBookmarksKey).toMap().value(folder).toString(),
                 QFileInfo(folder).canonicalFilePath());
        QVERIFY(restoreFolderBookmark(folder));

        // The folder moves and a link takes its place: the bookmark follows it.
        const QString moved = makeFolder("Projects") + "/alpha-moved";
        QVERIFY(QDir().rename(folder, moved));
        QVERIFY(!restoreFolderBookmark(folder));
        QVERIFY(QFile::link(moved, folder));
        QVERIFY(restoreFolderBookmark(folder));
        QCOMPARE(UserDefaults::standard().value(kFolderBookmarksKey).toMap().value(folder).toString(),
                 QFileInfo(moved).canonicalFilePath());

        saveFolderBookmark(QDir::home().filePath("does-not-exist"));
        QVERIFY(!UserDefaults::standard().value(kFolderBookmarksKey).toMap().contains(QDir::home().filePath("does-not-exist")));
    }

    void grantLandsInAllowedFolders()
    {
        const QString folder = makeFolder("Documents/reports");
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter prompter;
        prompter.folder = folder + "/";
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QVERIFY(granted);
        QCOMPARE(*granted, std::optional<QString>(folder));
        QCOMPARE(allowedOnBackend(), QStringList{folder});
        QCOMPARE(prompter.confirmations, 1);
        QCOMPARE(prompter.refusals + prompter.saveFailures, 0);
        QVERIFY(restoreFolderBookmark(folder));

        // The settings store sees it under its section key.
        PreferencesViewModel model;
        QSignalSpy loaded(&model, &PreferencesViewModel::loadFinished);
        model.loadPreferences(&endpoint);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(model.preferenceRawValue("_config_allowed_dirs"), std::optional<QJsonValue>(QJsonArray{folder}));
    }

    void concurrentGrantsAreBothKept()
    {
        const QString first = makeFolder("Music");
        const QString second = makeFolder("Pictures");
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter a;
        a.folder = first;
        ScriptedPrompter b;
        b.folder = second;
        b.thinking = 25ms;
        std::optional<Grant> resultA;
        std::optional<Grant> resultB;
        OwnedTask taskA;
        OwnedTask taskB;
        taskA.start([&](CancelToken t) -> QCoro::Task<> { resultA = co_await t.task(grant(t, &endpoint, &a)); });
        taskB.start([&](CancelToken t) -> QCoro::Task<> { resultB = co_await t.task(grant(t, &endpoint, &b)); });
        QTRY_VERIFY_WITH_TIMEOUT(resultA && resultB, 20000);
        QCOMPARE(*resultA, std::optional<QString>(first));
        QCOMPARE(*resultB, std::optional<QString>(second));
        QStringList allowed = allowedOnBackend();
        allowed.sort();
        QCOMPARE(allowed, (QStringList{first, second}));
    }

    void grantKeepsFoldersAddedMeanwhile()
    {
        const QString mine = makeFolder("Downloads");
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter prompter;
        prompter.folder = mine;
        prompter.thinking = 300ms;
        std::optional<Grant> result;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> { result = co_await t.task(grant(t, &endpoint, &prompter)); });
        // While the dialog is open, the access pane adds a folder.
        QTRY_COMPARE(prompter.confirmations, 1);
        setAllowedOnBackend({"/srv/shared"});
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(*result, std::optional<QString>(mine));
        QCOMPARE(allowedOnBackend(), (QStringList{"/srv/shared", mine}));
    }

    void tooBroadChoiceIsRefused()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter prompter;
        prompter.folder = QDir::homePath();
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QVERIFY(granted && !*granted);
        QCOMPARE(prompter.refusals, 1);
        QCOMPARE(allowedOnBackend(), QStringList{});
        QVERIFY(!UserDefaults::standard().contains(kFolderBookmarksKey));
    }

    void suggestedFolderAlreadyAllowedAsksNothing()
    {
        const QString root = makeFolder("Work");
        const QString inside = makeFolder("Work/client/a");
        setAllowedOnBackend({root + "/"});
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter prompter;
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter, " " + inside + "/ "); });
        QCOMPARE(*granted, std::optional<QString>(inside));
        QCOMPARE(prompter.confirmations, 0);

        // A suggestion of blanks is no suggestion.
        prompter.confirm = false;
        const auto asked = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter, "   "); });
        QVERIFY(asked && !*asked);
        QCOMPARE(prompter.confirmations, 1);
        QCOMPARE(prompter.choosers, 0);
    }

    void choiceInsideAllowedFolderWritesNothing()
    {
        QByteArray allowed = "{\"_config_allowed_dirs\":[\"" + makeFolder("Shared").toUtf8() + "\"]}";
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::json(200, allowed); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ScriptedPrompter prompter;
        prompter.folder = makeFolder("Shared/inner");
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QCOMPARE(*granted, prompter.folder);
        for (const auto& request : server.requests)
            QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(restoreFolderBookmark(*prompter.folder));
    }

    void unreadableListWritesNothing()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(500, "{\"_config_allowed_dirs\":[]}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ScriptedPrompter prompter;
        prompter.folder = makeFolder("Videos");
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QVERIFY(granted && !*granted);
        QCOMPARE(prompter.saveFailures, 1);
        for (const auto& request : server.requests)
            QCOMPARE(request.method, QByteArray("GET"));
    }

    void backendDroppingTheFolderIsARefusal()
    {
        ScriptedHttpServer server([](const auto& request) {
            // Accepts every save, keeps nothing.
            return request.method == "POST" ? ScriptedHttpServer::json(200, "{\"ok\":true}")
                                            : ScriptedHttpServer::json(200, "{\"_config_allowed_dirs\":[]}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ScriptedPrompter prompter;
        prompter.folder = makeFolder("Desktop");
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QVERIFY(granted && !*granted);
        QCOMPARE(prompter.refusals, 1);
        const auto posts = std::count_if(server.requests.cbegin(), server.requests.cend(), [](const auto& r) { return r.method == "POST"; });
        QCOMPARE(posts, 1);
        const auto post = *std::find_if(server.requests.cbegin(), server.requests.cend(), [](const auto& r) { return r.method == "POST"; });
        QCOMPARE(QJsonDocument::fromJson(post.body).object(), QJsonObject({{"_config_allowed_dirs", QJsonArray{*prompter.folder}}}));
    }

    void cancelledChooserGrantsNothing()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        ScriptedPrompter prompter;
        prompter.folder = std::nullopt;
        const auto granted = awaitTask<Grant>([&](CancelToken t) { return grant(t, &endpoint, &prompter); });
        QVERIFY(granted && !*granted);
        QCOMPARE(prompter.choosers, 1);
        QCOMPARE(allowedOnBackend(), QStringList{});
    }
};

KAVO_TEST(TestFolderGrants)
#include "TestFolderGrants.moc"
