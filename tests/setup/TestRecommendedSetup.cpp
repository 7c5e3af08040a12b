#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "design/FirstRunChrome.h"
#include "setup/RecommendedSetupModel.h"
#include "setup/ScreenRecommendedSetup.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "SetupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The titles the run showed, in order, each once per stretch.
QStringList recommendedTitles(const RecommendedSetupModel& model)
{
    QStringList titles;
    for (const auto& [title, detail] : model.statusHistory()) {
        if (titles.isEmpty() || titles.last() != title)
            titles << title;
    }
    return titles;
}

} // namespace

class TestRecommendedSetup : public QObject
{
    Q_OBJECT
private slots:
    void init() { prepareRecommendedSetupHome(); }

    void failureMessages_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("still starting, any case") << "  Model DID NOT BECOME READY WITHIN 60s\n"
                                                  << "The local model is still starting. Wait about a minute, then retry.";
        QTest::newRow("runtime initializing") << "objc: Class AVFFrameReceiver is implemented twice"
                                              << "The local model runtime is still initializing. Please retry in a few seconds.";
        QTest::newRow("blanks only") << " \n\t" << "Setup failed. Please retry.";
        QTest::newRow("anything else, trimmed") << "  Disk full.\n" << "Disk full.";
    }

    void failureMessages()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QCOMPARE(setupFailureMessage(description), shown);
    }

    void toolWarnings_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("docker");
        QTest::newRow("docker permissions") << "SEARXNG: permission denied on /var/run/docker.sock"
            << "Local search couldn't start due to Docker permissions. Setup will continue; you can enable local search later in Settings > Network." << true;
        QTest::newRow("docker daemon down: second run, search text") << "searxng: Cannot connect to the Docker daemon"
            << "Local search setup failed. Setup will continue; you can retry local search later in Settings > Network." << true;
        QTest::newRow("playwright") << "playwright: no browsers"
            << "Browser automation setup failed. Setup will continue; you can install Playwright later in Settings > Advanced." << false;
        QTest::newRow("utility model") << "utility_model: out of space"
            << "Utility model setup failed. Setup will continue; background processing may be slower until you install it in Settings." << false;
        QTest::newRow("other text keeps its case") << "  Tool setup failed to start (HTTP 500). "
            << "Optional tools could not be fully installed (Tool setup failed to start (HTTP 500).). Setup will continue." << false;
        QTest::newRow("empty") << "" << "Optional tools could not be fully installed. Setup will continue." << false;
    }

    void toolWarnings()
    {
        QFETCH(QString, failure);
        QFETCH(QString, warning);
        QFETCH(bool, docker);
        QCOMPARE(toolSetupWarning(failure), warning);
        QCOMPARE(isLocalSearchDockerFailure(failure), docker);
    }

    void matchingInstalledModels_data()
    {
        QTest::addColumn<QStringList>("paths"); // "path|display"
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("match");
        QTest::newRow("cache folder before hub cache")
            << QStringList{"/h/.cache/hub/models--mlx-community--Some-Model/snapshots/1|Some", "/h/.kavo/mlx/models/mlx-community__some-model|x"}
            << "mlx-community/Some-Model" << "/h/.kavo/mlx/models/mlx-community__some-model";
        QTest::newRow("by name") << QStringList{"/m/a|A", "/m/b|mlx-community/Qwen3-4B-4bit"} << "mlx-community/qwen3-4b-4bit" << "/m/b";
        QTest::newRow("hub cache") << QStringList{"/c/models--org--name/x|N"} << "org/name" << "/c/models--org--name/x";
        QTest::newRow("last piece as the folder name") << QStringList{"/m/other|O", "/m/Qwen3-8B|Q"} << "someone/qwen3-8b" << "/m/Qwen3-8B";
        QTest::newRow("last piece only inside a longer name: none") << QStringList{"/m/qwen3-8b-instruct|Q"} << "someone/8b" << "";
        QTest::newRow("one unrelated model is not taken") << QStringList{"/m/llama|Llama"} << "org/qwen" << "";
        QTest::newRow("empty list") << QStringList{} << "org/qwen" << "";
    }

    void matchingInstalledModels()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, repository);
        QFETCH(QString, match);
        QList<MlxInstalledModel> models;
        for (const QString& entry : paths)
            models.append(MlxInstalledModel{entry.section(u'|', 0, 0), entry.section(u'|', 1)});
        QCOMPARE(matchInstalledModel(models, repository), match);
    }

    void parsingRecommendedEntries()
    {
        const std::optional<MlxRecommendedModel> only = parseRecommendedModel(QJsonObject{{"repo", "org/a"}});
        QVERIFY(only);
        QCOMPARE(only->display, QStringLiteral("org/a"));
        QVERIFY(!only->recommended);
        QVERIFY(only->ram.isEmpty() && only->revision.isEmpty());
        QVERIFY(!parseRecommendedModel(QJsonObject{{"repo", 3}}));
        QVERIFY(!parseRecommendedModel(QJsonObject{{"display", "x"}}));
    }

    void repairThenFallbackThenSuccess()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        // The stand-in recommends by this computer's memory; the Qwen models' chat templates do not match.
        QString primary;
        for (const QJsonValue& entry : callStandin(backend, "GET", "preferences/mlx/recommended").second.value("recommended").toArray()) {
            if (entry.toObject().value("recommended").toBool()) {
                primary = entry.toObject().value("repo").toString();
                break;
            }
        }
        if (!primary.contains(QLatin1String("Qwen3")))
            QSKIP("this computer's memory gets a model without a fallback");
        QCOMPARE(callStandin(backend, "POST", "test/mlx/faults",
                             {{"template_mismatch", QJsonArray{"Qwen3"}}, {"download_seconds", 0.3}, {"still_loading_seconds", 0.2}})
                     .first,
                 200);
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        RecommendedSetupModel model(&endpoint);
        model.setWaitScaleForTesting(0.05);
        QSignalSpy done(&model, &RecommendedSetupModel::continueRequested);
        model.appeared();
        model.appeared(); // a second appearance starts nothing
        QVERIFY(model.isRunning());
        QVERIFY(done.wait(60000));
        QCOMPARE(done.count(), 1);
        QVERIFY2(model.errorMessage().isEmpty(), qPrintable(model.errorMessage()));
        QCOMPARE(model.statusTitle(), QStringLiteral("Setup complete"));
        const QStringList titles = recommendedTitles(model);
        QVERIFY2(titles.contains("Repairing model...") && titles.contains("Retrying with fallback model..."), qPrintable(titles.join(" | ")));
        QVERIFY(titles.indexOf("Repairing model...") < titles.indexOf("Retrying with fallback model..."));
        QTRY_VERIFY(!model.isRunning());
        const QJsonObject prefs = callStandin(backend, "GET", "preferences").second;
        QCOMPARE(prefs.value("first_run_setup_state").toString(), QStringLiteral("ready"));
        QVERIFY(prefs.value("mlx_model").toString().endsWith(QLatin1String("mlx-community__gemma-4-12B-it-4bit")));
        QCOMPARE(prefs.value("llm_context_length").toInt(), 32768);
        QVERIFY(prefs.value("local_engine_base_url").toString().startsWith(QLatin1String("http://127.0.0.1:")));
        QCOMPARE(prefs.value("backend_base_url").toString(), prefs.value("local_engine_base_url").toString());
        // The loads asked for each candidate's context length.
        const QJsonArray requests = callStandin(backend, "GET", "test/mlx/requests").second.value("requests").toArray();
        QList<int> contexts;
        for (const QJsonValue& request : requests) {
            const QJsonObject body = request.toObject().value("body").toObject();
            if (request.toObject().value("route").toString() == QLatin1String("load_model"))
                contexts << body.value("context_length").toInt();
        }
        QCOMPARE(contexts.first(), 65536);
        QCOMPARE(contexts.last(), 32768);
        QCOMPARE(callStandin(backend, "POST", "setup/complete").first, 200);
    }

    void stoppedDownloadEndsTheRunAndRetryResumes()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 30}, {"still_loading_seconds", 0.1}});
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        RecommendedSetupModel model(&endpoint);
        model.setWaitScaleForTesting(0.05);
        ScreenRecommendedSetup screen(&model);
        screen.resize(760, 860);
        screen.show();
        model.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeMlxDownloadJobId().isEmpty(), 30000);
        QVERIFY(screen.stopButton()->isEnabled());
        QTest::mouseClick(screen.stopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), 20000);
        QVERIFY2(model.statusTitle() == QLatin1String("Download stopped"), qPrintable(recommendedTitles(model).join(" | ")));
        QCOMPARE(model.errorMessage(), QStringLiteral("Files already on this computer are kept. Retry to continue from where it stopped."));
        QVERIFY(!model.showModelDownloadProgress());
        QVERIFY(!screen.retryButton()->isHidden());
        QVERIFY(!recommendedTitles(model).contains("Retrying with fallback model..."));

        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 0.3}, {"still_loading_seconds", 0.1}});
        QSignalSpy done(&model, &RecommendedSetupModel::continueRequested);
        QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
        QVERIFY(model.isRunning());
        QVERIFY(model.errorMessage().isEmpty());
        QVERIFY(done.wait(60000));
    }

    void aLostTrackerEndsTheDownload()
    {
        // A status route that answers only nonsense: the download gives up with the lost-tracker text.
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("setup/run"))
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            if (request.target.contains("setup/status"))
                return ScriptedHttpServer::json(200, "{\"step\":\"done\"}");
            if (request.target.contains("mlx/status"))
                return ScriptedHttpServer::json(200, "{\"venv_installed\":true}");
            if (request.target.contains("mlx/recommended"))
                return ScriptedHttpServer::json(200, "{\"recommended\":[]}");
            if (request.target.endsWith("mlx/download"))
                return ScriptedHttpServer::json(200, "{\"ok\":true,\"job_id\":\" job-1 \"}");
            return ScriptedHttpServer::Response{200, "<html>busy</html>", {{"Content-Type", "text/html"}}, 0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        RecommendedSetupModel model(&endpoint);
        model.setWaitScaleForTesting(0.02);
        model.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning() && model.didStart(), 30000);
        QVERIFY2(model.errorMessage().startsWith(QLatin1String("The download tracker was lost")), qPrintable(model.errorMessage()));
        // The job id went into the path as one checked segment.
        bool sawStatus = false;
        for (const ScriptedHttpServer::Request& request : server.requests)
            sawStatus = sawStatus || request.target.contains("/download/status/_invalid_id_");
        QVERIFY(sawStatus);
    }

    void render_data() { addAppearanceRows(); }

    void render()
    {
        RowAppearance appearance;
        RecommendedSetupModel model(nullptr);
        FirstRunChrome chrome;
        chrome.setContent(new ScreenRecommendedSetup(&model));
        chrome.resize(760, 860);
        chrome.show();
        model.appeared(); // no backend: the run fails at once
        QTRY_VERIFY(!model.isRunning());
        QCOMPARE(model.errorMessage(), QStringLiteral("Backend not available."));
        QVERIFY(chrome.grab().save(shotPath("setup-recommended-failed-" + appearance.suffix())));
    }
};

KAVO_TEST(TestRecommendedSetup)
#include "TestRecommendedSetup.moc"
