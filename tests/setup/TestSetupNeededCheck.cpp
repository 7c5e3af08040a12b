#include "setup/SetupNeededCheck.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using SetupState = SetupNeededCheck::SetupState;
Q_DECLARE_METATYPE(SetupNeededCheck::SetupState)

namespace {

constexpr auto kNoFile = "<absent>";

// Writes a file below `base`, making its folders; `contents` kNoFile writes nothing.
void seedSetupFile(const QString& base, const QString& relative, const QByteArray& contents,
                   std::optional<QFile::Permissions> permissions = std::nullopt)
{
    if (contents == kNoFile)
        return;
    const QString path = base + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(!writeTestFile(path, contents, permissions).isEmpty());
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class TestSetupNeededCheck : public QObject
{
    Q_OBJECT
private slots:
    void stateFromTheHomeFolder_data()
    {
        QTest::addColumn<QByteArray>("python"); // "python3", "python" or ""
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<SetupState>("state");
        QTest::addColumn<bool>("markerAfter");

        const QByteArray none = kNoFile;
        QTest::newRow("empty folder") << QByteArray() << none << false << none << SetupState::needed << false;
        QTest::newRow("only venv/bin/python") << QByteArray("python") << none << false << none << SetupState::partial << false;
        QTest::newRow("python3, nothing else") << QByteArray("python3") << none << false << none << SetupState::partial << false;
        QTest::newRow("marker, no python") << QByteArray() << none << true << none << SetupState::complete << true;
        QTest::newRow("wizard_done, no python, marker kept")
            << QByteArray() << QByteArray("[setup]\nwizard_done = true\n") << true << none << SetupState::complete << true;
        QTest::newRow("done = true, no python: marker deleted")
            << QByteArray() << QByteArray("llm_done = true\n") << true << none << SetupState::needed << false;
        QTest::newRow("done = true with python") << QByteArray("python3") << QByteArray("setup_done = true") << false << none
                                                 << SetupState::complete << false;
        QTest::newRow("phrase in a comment counts") << QByteArray("python3") << QByteArray("# wizard_done = true\n") << false
                                                    << none << SetupState::complete << false;
        QTest::newRow("no blanks: not the phrase") << QByteArray("python3") << QByteArray("wizard_done=true\n") << true << none
                                                   << SetupState::partial << false;
        QTest::newRow("capital True: not the phrase") << QByteArray("python3") << QByteArray("wizard_done = True\n") << true
                                                      << none << SetupState::partial << false;
        QTest::newRow("config without phrases, model configured")
            << QByteArray("python3") << QByteArray("[server]\n") << true
            << QByteArray("{\"backend_base_url\": \"https://models.example.com/v1\"}") << SetupState::complete << true;
        QTest::newRow("config without phrases, not configured: marker deleted")
            << QByteArray("python3") << QByteArray("[server]\n") << true << QByteArray("{}") << SetupState::partial << false;
        QTest::newRow("config not UTF-8: marker decides, kept")
            << QByteArray("python3") << QByteArray("wizard\xff\xfe = false") << true << none << SetupState::complete << true;
        QTest::newRow("config not UTF-8, no marker") << QByteArray("python3") << QByteArray("\xc3\x28") << false << none
                                                     << SetupState::partial << false;
    }

    void stateFromTheHomeFolder()
    {
        QFETCH(QByteArray, python);
        QFETCH(QByteArray, config);
        QFETCH(bool, marker);
        QFETCH(QByteArray, prefs);
        QFETCH(SetupState, state);
        QFETCH(bool, markerAfter);

        QTemporaryDir dir;
        const QString base = dir.path();
        if (!python.isEmpty())
            seedSetupFile(base, "venv/bin/" + QString::fromLatin1(python), "#!/bin/sh\n");
        seedSetupFile(base, "kavo_config.toml", config);
        seedSetupFile(base, ".setup_wizard_done", marker ? QByteArray() : QByteArray(kNoFile));
        seedSetupFile(base, "app_prefs.json", prefs);

        QCOMPARE(SetupNeededCheck::currentState(base), state);
        QCOMPARE(QFile::exists(base + "/.setup_wizard_done"), markerAfter);
        QCOMPARE(SetupNeededCheck::currentState(base), state); // a second look answers the same
    }

    void missingHomeFolderIsNeededAndTouchesNothing()
    {
        QTemporaryDir dir;
        const QString base = dir.path() + "/.kavo";
        QCOMPARE(SetupNeededCheck::currentState(base), SetupState::needed);
        QVERIFY(!QFileInfo::exists(base));
        // Without a folder the default is ~/.kavo, which this fresh home does not have.
        QCOMPARE(SetupNeededCheck::currentState(), SetupState::needed);
        QCOMPARE(SetupNeededCheck::progressFileURL(), QDir::homePath() + "/.kavo/.setup_progress.json");
        QCOMPARE(SetupNeededCheck::progressFileURL(base), base + "/.setup_progress.json");
    }

    void languageModelConfiguration_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("configured");
        // What the backend remembers of the local engine's port (local_engine.json); empty: nothing.
        QTest::addColumn<QByteArray>("remembered");

        QTest::newRow("exo with a blank cluster URL") << QByteArray("{\"inference_engine\": \" exo \", \"exo_backend_base_url\": \"  \"}") << false << false << QByteArray();
        QTest::newRow("exo falls back to the base URL")
            << QByteArray("{\"inference_engine\": \"exo\", \"backend_base_url\": \"http://10.0.0.2:52415\"}") << false << true << QByteArray();
        QTest::newRow("EXO in capitals is not exo") << QByteArray("{\"inference_engine\": \"EXO\", \"exo_backend_base_url\": \"http://x\"}") << false << false << QByteArray();
        QTest::newRow("setup complete, runtime on, no server")
            << QByteArray("{\"llm_setup_complete\": true, \"mlx_enabled\": true, \"backend_base_url\": \"https://remote\"}") << false << false << QByteArray();
        QTest::newRow("setup complete, runtime unset") << QByteArray("{\"llm_setup_complete\": true}") << false << true << QByteArray();
        QTest::newRow("setup complete as 1, runtime held as text")
            << QByteArray("{\"llm_setup_complete\": 1, \"mlx_enabled\": \"yes\"}") << false << true << QByteArray();
        QTest::newRow("model and server program") << QByteArray("{\"mlx_model\": \"qwen\", \"backend_base_url\": \"\"}") << true << true << QByteArray();
        QTest::newRow("no base URL") << QByteArray("{\"mlx_model\": \"qwen\"}") << false << false << QByteArray();
        QTest::newRow("local server port 8000 without program")
            << QByteArray("{\"backend_base_url\": \"http://localhost:8000/v1\"}") << false << false << QByteArray();
        QTest::newRow("local server port 8000 with program") << QByteArray("{\"backend_base_url\": \"http://localhost:8000/v1\"}") << true << true << QByteArray();
        QTest::newRow("local server port 8452 without program")
            << QByteArray("{\"backend_base_url\": \"http://127.0.0.1:8452\"}") << false << false << QByteArray();
        QTest::newRow("local server on its remembered port without program")
            << QByteArray("{\"backend_base_url\": \"http://127.0.0.1:40845/v1\"}") << false << false
            << QByteArray("{\"port\": 40845}");
        QTest::newRow("local server on its remembered port with program")
            << QByteArray("{\"backend_base_url\": \"http://localhost:40845/v1\"}") << true << true
            << QByteArray("{\"port\": 40845}");
        // As the backend reads it: a bad byte between a key and its value is left out.
        QTest::newRow("a bad byte in the file") << QByteArray("{\"llm_setup_complete\": \xff true}") << false << true << QByteArray();
        // ...and a setting a bad byte fell in is back to its default.
        QTest::newRow("a bad byte in the base URL")
            << QByteArray("{\"backend_base_url\": \"http://10.0.0.2:8080\xff/v1\"}") << false << false << QByteArray();
        QTest::newRow("a bad byte in another setting")
            << QByteArray("{\"backend_base_url\": \"http://10.0.0.2:8080/v1\", \"assistant_name\": \"K\xff\"}") << false << true
            << QByteArray();
        QTest::newRow("usual port of another user's engine")
            << QByteArray("{\"backend_base_url\": \"http://127.0.0.1:8452/v1\"}") << false << true
            << QByteArray("{\"port\": 40845}");
        QTest::newRow("unreadable remembered port")
            << QByteArray("{\"backend_base_url\": \"http://127.0.0.1:8452/v1\"}") << false << false
            << QByteArray("{\"port\": \"40845\"}");
        QTest::newRow("loopback on another port") << QByteArray("{\"backend_base_url\": \"http://127.0.0.1:9000\"}") << false << true << QByteArray();
        QTest::newRow("top level is an array") << QByteArray("[{\"backend_base_url\": \"https://remote\"}]") << false << false << QByteArray();
        QTest::newRow("not JSON") << QByteArray("backend_base_url=https://remote") << false << false << QByteArray();
    }

    void languageModelConfiguration()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(bool, server);
        QFETCH(bool, configured);
        QFETCH(QByteArray, remembered);
        QTemporaryDir dir;
        seedSetupFile(dir.path(), "app_prefs.json", prefs);
        if (!remembered.isEmpty())
            seedSetupFile(dir.path(), "local_engine.json", remembered);
        if (server)
            seedSetupFile(dir.path(), "mlx-serve/current/mlx-serve", "#!/bin/sh\n", kExecutable);
        QCOMPARE(SetupNeededCheck::isLLMConfigured(dir.path()), configured);
    }

    void resetRemovesTheEnvironmentsAndProgressOnly()
    {
        QTemporaryDir dir;
        const QString base = dir.path();
        QTemporaryDir outside;
        seedSetupFile(outside.path(), "keep.txt", "kept");
        for (const char* environment : {"venv", "kraken-venv", "playwright-venv", "mlx-utility-venv"})
            seedSetupFile(base, QString::fromLatin1(environment) + "/bin/python3", "#!/bin/sh\n");
        QVERIFY(QFile::link(outside.path(), base + "/mlx-serve")); // a link goes, not what it points at
        for (const char* kept : {"kavo_config.toml", "app_prefs.json", ".setup_wizard_done", "logs/setup.log", ".setup_progress.json"})
            seedSetupFile(base, QString::fromLatin1(kept), "x");

        SetupNeededCheck::resetEnvironments(base);

        for (const char* environment : {"venv", "kraken-venv", "playwright-venv", "mlx-venv", "mlx-utility-venv", "mlx-serve"})
            QVERIFY2(!QFileInfo(base + u'/' + QString::fromLatin1(environment)).exists()
                         && !QFileInfo(base + u'/' + QString::fromLatin1(environment)).isSymLink(),
                     environment);
        QVERIFY(!QFile::exists(base + "/.setup_progress.json"));
        for (const char* kept : {"kavo_config.toml", "app_prefs.json", ".setup_wizard_done", "logs/setup.log"})
            QVERIFY2(QFile::exists(base + u'/' + QString::fromLatin1(kept)), kept);
        QVERIFY(QFile::exists(outside.path() + "/keep.txt"));

        SetupNeededCheck::resetEnvironments(base); // nothing left to remove: no error
        // No private Python and a configuration without the phrase: a fresh setup is needed.
        QCOMPARE(SetupNeededCheck::currentState(base), SetupState::needed);
    }
};

KAVO_TEST(TestSetupNeededCheck)
#include "TestSetupNeededCheck.moc"
