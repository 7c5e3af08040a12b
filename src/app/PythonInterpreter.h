#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Where the first-run bootstrap gets its interpreter from. The defaults are the shipped
// settings; tests point them at local files.
struct PythonBootstrapSettings
{
    // Home folder to install under; empty means the usual one (HOME, else the account's home).
    QString home;
    // Folder that may hold "PythonStandalone.zip"; empty means the application's resources.
    QString resourcesDirectory;
    // Release download area, ending in "/"; the tag and the asset name are appended.
    QString downloadBaseURL;
    QString releaseTag;
    // Expected SHA-256 (lowercase hex) of each architecture's asset, keyed by "x86_64" / "aarch64".
    // An architecture without a digest is never downloaded.
    QMap<QString, QString> assetDigests;
    // Upper bounds for the child programs, so a stalled download cannot hang the start forever.
    int unzipTimeoutMs = 10 * 60 * 1000;
    int downloadTimeoutMs = 30 * 60 * 1000;

    static PythonBootstrapSettings defaults();
};

// The eight places an interpreter is looked for, in order of preference.
QStringList pythonInterpreterCandidates(const QString& backendRoot, const QString& home = {});

// The first candidate that is an executable file, or none. Logs the outcome to the setup log.
std::optional<QString> findPythonInterpreter(const QString& backendRoot);

// Makes ~/.kavo/venv (the first candidate) over the system's interpreter, without pip: the
// backend needs nothing beyond the standard library. Blocks; run it off the GUI thread. True
// when the venv's interpreter is there afterwards.
bool createSystemPythonVenv(const QString& systemPython = QStringLiteral("/usr/bin/python3"),
                            const QString& home = {});

// Installs a standalone interpreter under ~/.kavo: the bundled archive first, else the pinned
// download (checked against its SHA-256 before anything is unpacked). Blocks; run it off the
// GUI thread. True when an interpreter was installed.
bool bootstrapPython(const PythonBootstrapSettings& settings = PythonBootstrapSettings::defaults());

// The shell script of the download; it takes every value as a positional parameter
// ($1 kavo folder, $2 download base, $3 tag, $4 x86_64 digest, $5 aarch64 digest).
QString pythonDownloadScript();

// share/kavo beside the program's bin folder, whether or not it exists.
QString installedDataDirectory();

// The application's bundled files: the installed share/kavo, or the checkout's resources folder
// for a program in its build tree.
QString applicationResourcesDirectory();
