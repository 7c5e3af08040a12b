#include "app/PythonInterpreter.h"

#include "app/BackendHousekeeping.h"
#include "app/SourceTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool qualifies(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

struct ChildResult
{
    bool launched = false;
    QString launchError;
    int status = -1;
    QString output;
};

// Runs a program directly (no shell of ours) with both output streams in one pipe.
ChildResult runChild(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ChildResult result;
    if (!process.waitForStarted(30000)) {
        result.launchError = process.errorString();
        return result;
    }
    result.launched = true;
    QByteArray output;
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(int(qMin<qint64>(1000, qMax<qint64>(1, deadline.remainingTime()))));
        output += process.readAll();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        output += "\n(stopped after " + QByteArray::number(timeoutMs / 1000) + " s)";
    }
    output += process.readAll();
    result.status = process.exitStatus() == QProcess::NormalExit && process.state() == QProcess::NotRunning
        ? process.exitCode()
        : -1;
    result.output = QString::fromUtf8(output);
    return result;
}

} // namespace

PythonBootstrapSettings PythonBootstrapSettings::defaults()
{
    PythonBootstrapSettings settings;
    settings.downloadBaseURL = QStringLiteral("https://github.com/astral-sh/python-build-standalone/releases/download/");
    settings.releaseTag = QStringLiteral("20260211");
    // Pinned by the release that ships this build; until a digest is pinned for an
    // architecture, the download is refused rather than run unchecked.
    settings.assetDigests = {
        {QStringLiteral("x86_64"), QString()},
        {QStringLiteral("aarch64"), QString()},
    };
    return settings;
}

QString installedDataDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kavo"));
}

QString applicationResourcesDirectory()
{
    const QString installed = installedDataDirectory();
    if (QFileInfo(installed).isDir() || !runsFromBuildTree())
        return installed;
    return sourceTreePath() + QStringLiteral("/resources");
}

QStringList pythonInterpreterCandidates(const QString& backendRoot, const QString& home)
{
    const QString kavo = (home.isEmpty() ? kavoHomeDirectory() : home) + QStringLiteral("/.kavo");
    return {
        kavo + QStringLiteral("/venv/bin/python3"),
        kavo + QStringLiteral("/python-3.12/bin/python3"),
        kavo + QStringLiteral("/python/bin/python3"),
        kavo + QStringLiteral("/homebrew/bin/python3.12"),
        kavo + QStringLiteral("/homebrew/bin/python3.11"),
        kavo + QStringLiteral("/homebrew/bin/python3"),
        backendRoot + QStringLiteral("/.venv/bin/python3"),
        backendRoot + QStringLiteral("/venv/bin/python3"),
    };
}

std::optional<QString> findPythonInterpreter(const QString& backendRoot)
{
    const QStringList candidates = pythonInterpreterCandidates(backendRoot);
    for (const QString& candidate : candidates) {
        if (qualifies(candidate)) {
            appendSetupLog(QStringLiteral("Found Python: ") + candidate);
            return candidate;
        }
    }
    appendSetupLog(QStringLiteral("No Python interpreter found among %1 candidate paths").arg(candidates.size()));
    return std::nullopt;
}

QString pythonDownloadScript()
{
    // Values arrive as positional parameters, so no path or URL is ever parsed as shell text.
    return QStringLiteral(
        "set -e\n"
        "export PATH=\"/usr/bin:/bin:/usr/sbin:/sbin:$PATH\"\n"
        "kavo=\"$1\"\n"
        "arch=$(uname -m)\n"
        "[ \"$arch\" = \"arm64\" ] && arch=aarch64\n"
        "case \"$arch\" in\n"
        "  x86_64) expected=\"$4\" ;;\n"
        "  aarch64) expected=\"$5\" ;;\n"
        "  *) expected=\"\" ;;\n"
        "esac\n"
        "url=\"$2$3/cpython-3.12.12+$3-${arch}-unknown-linux-gnu-install_only.tar.gz\"\n"
        "mkdir -p \"$kavo\"\n"
        "tmp=\"$kavo/.python-download.tar.gz\"\n"
        "if [ -z \"$expected\" ]; then echo \"no pinned SHA-256 digest for ${arch}; not downloading\" >&2; exit 1; fi\n"
        "curl -sSLf -o \"$tmp\" \"$url\" || exit 1\n"
        "actual=$(sha256sum < \"$tmp\" | cut -d ' ' -f 1)\n"
        "if [ \"$actual\" != \"$expected\" ]; then rm -f \"$tmp\"; echo \"SHA-256 digest mismatch; download deleted\" >&2; exit 1; fi\n"
        "cd \"$kavo\" && tar -xzf \"$tmp\" && rm -f \"$tmp\" || exit 1\n"
        "if [ -d \"$kavo/python/install\" ]; then\n"
        "  rm -rf \"$kavo/python-3.12\"\n"
        "  mv \"$kavo/python/install\" \"$kavo/python-3.12\"\n"
        "  rm -rf \"$kavo/python\"\n"
        "elif [ -f \"$kavo/python/bin/python3\" ]; then\n"
        "  rm -rf \"$kavo/python-3.12\"\n"
        "  mv \"$kavo/python\" \"$kavo/python-3.12\"\n"
        "fi");
}

bool createSystemPythonVenv(const QString& systemPython, const QString& home)
{
    const QString homeFolder = home.isEmpty() ? kavoHomeDirectory() : home;
    const QString kavo = homeFolder + QStringLiteral("/.kavo");
    const QString venv = kavo + QStringLiteral("/venv");
    if (!qualifies(systemPython)) {
        appendSetupLog(QStringLiteral("No system Python at ") + systemPython);
        return false;
    }
    appendSetupLog(QStringLiteral("Bootstrap strategy: venv over the system Python ") + systemPython);
    QString error;
    if (!ensureKavoDirectory(homeFolder, &error)) {
        appendSetupLog(QStringLiteral("Bootstrap failed: cannot create ") + kavo + QStringLiteral(": ") + error);
        return false;
    }
    const ChildResult made = runChild(systemPython,
                                      {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), venv},
                                      2 * 60 * 1000);
    if (!made.launched) {
        appendSetupLog(QStringLiteral("venv failed to launch: ") + made.launchError);
        return false;
    }
    const bool success = made.status == 0 && qualifies(venv + QStringLiteral("/bin/python3"));
    appendSetupLogWithTail(QStringLiteral("python3 -m venv (exit %1, success=%2)")
                               .arg(made.status)
                               .arg(success ? QStringLiteral("true") : QStringLiteral("false")),
                           made.output);
    return success;
}

bool bootstrapPython(const PythonBootstrapSettings& settings)
{
    const QString home = settings.home.isEmpty() ? kavoHomeDirectory() : settings.home;
    const QString kavo = home + QStringLiteral("/.kavo");
    const QString installed = kavo + QStringLiteral("/python-3.12/bin/python3");

    // Strategy 1: the archive shipped with the application.
    const QString resources =
        settings.resourcesDirectory.isEmpty() ? applicationResourcesDirectory() : settings.resourcesDirectory;
    const QString archive = resources + QStringLiteral("/PythonStandalone.zip");
    const QFileInfo archiveInfo(archive);
    if (!archiveInfo.isFile() || !archiveInfo.isReadable()) {
        appendSetupLog(QStringLiteral("No bundled PythonStandalone.zip; will download Python"));
    } else {
        appendSetupLog(QStringLiteral("Bootstrap strategy: extract bundled PythonStandalone.zip"));
        QString error;
        if (!ensureKavoDirectory(home, &error)) {
            appendSetupLog(QStringLiteral("Bootstrap failed: cannot create ") + kavo + QStringLiteral(": ") + error);
            return false;
        }
        const ChildResult unzip = runChild(QStringLiteral("/usr/bin/unzip"),
                                           {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), kavo},
                                           settings.unzipTimeoutMs);
        if (!unzip.launched) {
            appendSetupLog(QStringLiteral("unzip failed to launch: ") + unzip.launchError
                           + QStringLiteral("; falling back to download"));
        } else {
            appendSetupLogWithTail(QStringLiteral("unzip PythonStandalone.zip (exit %1)").arg(unzip.status), unzip.output);
            if (unzip.status == 0) {
                if (qualifies(installed) || qualifies(kavo + QStringLiteral("/python/bin/python3"))) {
                    appendSetupLog(QStringLiteral("Bootstrap succeeded via bundled zip"));
                    return true;
                }
                appendSetupLog(QStringLiteral("unzip succeeded but no python3 found under ") + kavo
                               + QStringLiteral("; falling back to download"));
            }
        }
    }

    // Strategy 2: the pinned download.
    appendSetupLog(QStringLiteral("Bootstrap strategy: download python-build-standalone (%1) via curl + tar")
                       .arg(settings.releaseTag));
    const ChildResult download = runChild(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), pythonDownloadScript(), QStringLiteral("sh"), kavo, settings.downloadBaseURL,
         settings.releaseTag, settings.assetDigests.value(QStringLiteral("x86_64")).toLower(),
         settings.assetDigests.value(QStringLiteral("aarch64")).toLower()},
        settings.downloadTimeoutMs);
    if (!download.launched) {
        appendSetupLog(QStringLiteral("Bootstrap failed to launch download shell: ") + download.launchError);
        return false;
    }
    const bool success = download.status == 0 && qualifies(installed);
    appendSetupLogWithTail(QStringLiteral("download + extract Python (exit %1, success=%2)")
                               .arg(download.status)
                               .arg(success ? QStringLiteral("true") : QStringLiteral("false")),
                           download.output);
    if (success)
        return true;
    if (download.status != 0)
        appendSetupLog(QStringLiteral(
            "Bootstrap failed: Python download/extract did not complete. First run needs internet access."));
    return false;
}
