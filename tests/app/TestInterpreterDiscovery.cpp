#include "TestPythonBackendSupport.h"

#include "app/BackendHousekeeping.h"
#include "app/PythonInterpreter.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/utsname.h>

namespace {

QString kavo()
{
    return QDir::homePath() + "/.kavo";
}

void makeFile(const QString& path, bool executable, const QByteArray& content = "#!/bin/sh\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

// Setup-log lines without their time stamps.
QStringList setupLogTexts()
{
    QStringList texts;
    for (const QString& line : BackendTestSupport::setupLog().split('\n', Qt::SkipEmptyParts))
        if (line.startsWith('['))
            texts << line.section("] ", 1);
    return texts;
}

QString machineArchitecture()
{
    utsname name {};
    ::uname(&name);
    const QString arch = QString::fromLatin1(name.machine);
    return arch == "arm64" ? QStringLiteral("aarch64") : arch;
}

} // namespace

class TestInterpreterDiscovery : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_work;

    // A release folder served through file:// holding this machine's asset, whose interpreter
    // sits under `inner` ("python/install" or "python"). Returns the asset's digest.
    QByteArray publishAsset(const QString& base, const QString& tag, const QString& inner)
    {
        QTemporaryDir staging;
        makeFile(staging.path() + "/" + inner + "/bin/python3", true, "#!/bin/sh\necho standalone\n");
        QDir().mkpath(base + "/" + tag);
        const QString asset = QString("%1/%2/cpython-3.12.12+%2-%3-unknown-linux-gnu-install_only.tar.gz")
                                  .arg(base, tag, machineArchitecture());
        QProcess tar;
        tar.start("tar", {"-czf", asset, "-C", staging.path(), "python"});
        tar.waitForFinished();
        QFile file(asset);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }

    PythonBootstrapSettings localSettings(const QString& resources, const QString& base, const QByteArray& digest)
    {
        PythonBootstrapSettings settings = PythonBootstrapSettings::defaults();
        settings.resourcesDirectory = resources;
        settings.downloadBaseURL = QUrl::fromLocalFile(base).toString() + "/";
        settings.releaseTag = "20260211";
        settings.assetDigests = {{"x86_64", QString::fromLatin1(digest)}, {"aarch64", QString::fromLatin1(digest)}};
        return settings;
    }

private slots:
    void init()
    {
        QDir(kavo()).removeRecursively();
    }

    void candidatesInOrder()
    {
        const QStringList candidates = pythonInterpreterCandidates("/repo/backend");
        QCOMPARE(candidates, (QStringList{
                                 kavo() + "/venv/bin/python3",
                                 kavo() + "/python-3.12/bin/python3",
                                 kavo() + "/python/bin/python3",
                                 kavo() + "/homebrew/bin/python3.12",
                                 kavo() + "/homebrew/bin/python3.11",
                                 kavo() + "/homebrew/bin/python3",
                                 "/repo/backend/.venv/bin/python3",
                                 "/repo/backend/venv/bin/python3",
                             }));
    }

    void firstExecutableCandidateWins()
    {
        QTemporaryDir backend;
        makeFile(kavo() + "/python-3.12/bin/python3", true);
        makeFile(kavo() + "/venv/bin/python3", true);
        QCOMPARE(findPythonInterpreter(backend.path()), std::optional<QString>(kavo() + "/venv/bin/python3"));
        QVERIFY(setupLogTexts().contains("Found Python: " + kavo() + "/venv/bin/python3"));
    }

    void fileWithoutExecutePermissionIsPassedOver()
    {
        QTemporaryDir backend;
        makeFile(kavo() + "/venv/bin/python3", false);
        makeFile(kavo() + "/homebrew/bin/python3.11", true);
        QDir().mkpath(kavo() + "/python/bin/python3"); // a folder is not an interpreter
        QCOMPARE(findPythonInterpreter(backend.path()), std::optional<QString>(kavo() + "/homebrew/bin/python3.11"));
    }

    void backendVenvIsCandidateSeven()
    {
        QTemporaryDir backend;
        makeFile(backend.path() + "/.venv/bin/python3", true);
        makeFile(backend.path() + "/venv/bin/python3", true);
        QCOMPARE(findPythonInterpreter(backend.path()), std::optional<QString>(backend.path() + "/.venv/bin/python3"));
    }

    void nothingFound()
    {
        QTemporaryDir backend;
        QCOMPARE(findPythonInterpreter(backend.path()), std::nullopt);
        QCOMPARE(setupLogTexts(), QStringList{"No Python interpreter found among 8 candidate paths"});
    }

    void withoutArchiveOrDigestNothingIsDownloaded()
    {
        QTemporaryDir resources;
        const QString base = m_work.path() + "/release-nodigest";
        publishAsset(base, "20260211", "python/install");
        PythonBootstrapSettings settings = localSettings(resources.path(), base, {});
        QVERIFY(!bootstrapPython(settings));
        const QStringList texts = setupLogTexts();
        QCOMPARE(texts.value(0), QString("No bundled PythonStandalone.zip; will download Python"));
        QCOMPARE(texts.value(1), QString("Bootstrap strategy: download python-build-standalone (20260211) via curl + tar"));
        QCOMPARE(texts.value(2), QString("download + extract Python (exit 1, success=false)"));
        QCOMPARE(texts.value(3),
                 QString("Bootstrap failed: Python download/extract did not complete. First run needs internet access."));
        QVERIFY(!BackendTestSupport::setupLog().contains("unzip"));
        QVERIFY(BackendTestSupport::setupLog().contains("    no pinned SHA-256 digest for " + machineArchitecture()));
        QVERIFY(!QFile::exists(kavo() + "/.python-download.tar.gz"));
    }

    void downloadWithMatchingDigestInstalls()
    {
        if (QStandardPaths::findExecutable("curl").isEmpty())
            QSKIP("curl is not installed");
        QTemporaryDir resources;
        const QString base = m_work.path() + "/release-ok";
        const QByteArray digest = publishAsset(base, "20260211", "python/install");
        makeFile(kavo() + "/python-3.12/old-marker", false);
        QVERIFY(bootstrapPython(localSettings(resources.path(), base, digest)));
        QVERIFY(QFileInfo(kavo() + "/python-3.12/bin/python3").isExecutable());
        QVERIFY2(!QFile::exists(kavo() + "/python-3.12/old-marker"), "an earlier install is replaced");
        QVERIFY(!QFile::exists(kavo() + "/python"));
        QVERIFY(!QFile::exists(kavo() + "/.python-download.tar.gz"));
        QVERIFY(setupLogTexts().contains("download + extract Python (exit 0, success=true)"));
        QCOMPARE(findPythonInterpreter("/nonexistent"), std::optional<QString>(kavo() + "/python-3.12/bin/python3"));
    }

    void downloadUnpackingToPythonFolderIsMoved()
    {
        if (QStandardPaths::findExecutable("curl").isEmpty())
            QSKIP("curl is not installed");
        QTemporaryDir resources;
        const QString base = m_work.path() + "/release-flat";
        const QByteArray digest = publishAsset(base, "20260211", "python");
        QVERIFY(bootstrapPython(localSettings(resources.path(), base, digest)));
        QVERIFY(QFileInfo(kavo() + "/python-3.12/bin/python3").isExecutable());
        QVERIFY(!QFile::exists(kavo() + "/python"));
    }

    void downloadWithOtherDigestIsDeletedUnopened()
    {
        if (QStandardPaths::findExecutable("curl").isEmpty())
            QSKIP("curl is not installed");
        QTemporaryDir resources;
        const QString base = m_work.path() + "/release-tampered";
        publishAsset(base, "20260211", "python/install");
        QVERIFY(!bootstrapPython(localSettings(resources.path(), base, QByteArray(64, 'a'))));
        QVERIFY(!QFile::exists(kavo() + "/.python-download.tar.gz"));
        QVERIFY(!QFile::exists(kavo() + "/python-3.12"));
        QVERIFY(!QFile::exists(kavo() + "/python"));
        const QStringList texts = setupLogTexts();
        QVERIFY(texts.contains("download + extract Python (exit 1, success=false)"));
        QVERIFY(texts.contains(
            "Bootstrap failed: Python download/extract did not complete. First run needs internet access."));
        QVERIFY(BackendTestSupport::setupLog().contains("    SHA-256 digest mismatch; download deleted"));
    }

    void homeWithQuotesAndSpacesReachesTheShellIntact()
    {
        if (QStandardPaths::findExecutable("curl").isEmpty())
            QSKIP("curl is not installed");
        QTemporaryDir resources;
        const QString base = m_work.path() + "/release-quote";
        const QByteArray digest = publishAsset(base, "20260211", "python/install");
        const QString home = m_work.path() + "/it's a \"home\" $(touch pwned)";
        QDir().mkpath(home);
        PythonBootstrapSettings settings = localSettings(resources.path(), base, digest);
        settings.home = home;
        QVERIFY(bootstrapPython(settings));
        QVERIFY(QFileInfo(home + "/.kavo/python-3.12/bin/python3").isExecutable());
        QVERIFY(!QFile::exists(QDir::currentPath() + "/pwned"));
    }

    void bundledArchiveWithPythonFolderStaysInPlace()
    {
        if (!QFileInfo("/usr/bin/unzip").isExecutable())
            QSKIP("unzip is not installed");
        QTemporaryDir resources;
        QProcess python;
        python.start("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "info = zipfile.ZipInfo('python/bin/python3')\n"
                                 "info.external_attr = 0o100755 << 16\n"
                                 "z.writestr(info, '#!/bin/sh\\n')\n"
                                 "z.close()\n",
                                 resources.path() + "/PythonStandalone.zip"});
        QVERIFY(python.waitForFinished() && python.exitCode() == 0);
        QVERIFY(bootstrapPython(localSettings(resources.path(), m_work.path(), {})));
        QVERIFY(QFileInfo(kavo() + "/python/bin/python3").isExecutable());
        QVERIFY(!QFile::exists(kavo() + "/python-3.12"));
        QCOMPARE(setupLogTexts(), (QStringList{"Bootstrap strategy: extract bundled PythonStandalone.zip",
                                               "unzip PythonStandalone.zip (exit 0)",
                                               "Bootstrap succeeded via bundled zip"}));
        QCOMPARE(findPythonInterpreter("/nonexistent"), std::optional<QString>(kavo() + "/python/bin/python3"));
    }

    // The first candidate made over the system's own interpreter: an installed Kavo needs no download.
    void systemPythonBecomesTheFirstCandidate()
    {
        const QString system = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (system.isEmpty())
            QSKIP("no /usr/bin/python3");
        QVERIFY(createSystemPythonVenv(system));
        QCOMPARE(findPythonInterpreter("/nonexistent"), std::optional<QString>(kavo() + "/venv/bin/python3"));
        QCOMPARE(QFileInfo(kavo() + "/venv/bin/python3").canonicalFilePath(), QFileInfo(system).canonicalFilePath());
        QVERIFY(setupLogTexts().contains("python3 -m venv (exit 0, success=true)"));
    }

    void missingSystemPythonMakesNoVenv()
    {
        QVERIFY(!createSystemPythonVenv(m_work.path() + "/no-python3"));
        QVERIFY(!QFile::exists(kavo() + "/venv"));
        QCOMPARE(setupLogTexts(), QStringList{"No system Python at " + m_work.path() + "/no-python3"});
    }

    void brokenBundledArchiveFallsBackToDownload()
    {
        if (!QFileInfo("/usr/bin/unzip").isExecutable())
            QSKIP("unzip is not installed");
        QTemporaryDir resources;
        makeFile(resources.path() + "/PythonStandalone.zip", false, "not a zip archive");
        QVERIFY(!bootstrapPython(localSettings(resources.path(), m_work.path(), {})));
        const QStringList texts = setupLogTexts();
        QCOMPARE(texts.value(0), QString("Bootstrap strategy: extract bundled PythonStandalone.zip"));
        QVERIFY(texts.value(1).startsWith("unzip PythonStandalone.zip (exit "));
        QVERIFY(!texts.value(1).endsWith("(exit 0)"));
        QCOMPARE(texts.value(2), QString("Bootstrap strategy: download python-build-standalone (20260211) via curl + tar"));
    }
};

KAVO_TEST(TestInterpreterDiscovery)
#include "TestInterpreterDiscovery.moc"
