#pragma once

#include "platform/Log.h"

class AppClock;

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Operating-system chores of the backend supervisor: the ~/.kavo folder, the setup log's
// byte-level append, process tables from /proc and ending a backend process.
// Everything here is synchronous and reports failure by logging, never by throwing.

KAVO_DECLARE_LOGGING_CATEGORY(lcPythonBackend)

// The home folder every backend file lives under: HOME when set, else the account's home.
QString kavoHomeDirectory();

// Creates `<home>/.kavo` (0700) and checks it is a private folder of ours. False when it cannot
// be made private; files holding the token are then not written.
bool ensureKavoDirectory(const QString& home, QString* error = nullptr);

// Appends `text` to the setup log as one write (creating folder and file as needed); errors ignored.
void appendToSetupLogFile(const QString& text, const std::optional<QString>& home = std::nullopt);

// Setup-log entries, as written by the supervisor and the interpreter setup.
QString setupLogLineEntry(const QString& text);
QString setupLogDetailEntry(const QString& line, const QString& detail);
void appendSetupLog(const QString& line);
void appendSetupLogWithTail(const QString& line, const QString& detail);

// What identifies one run of a process: its exact argument list and its start time
// (clock ticks after boot, field 22 of /proc/<pid>/stat). A pid alone may have been reused.
struct ProcessIdentity
{
    QStringList arguments;
    quint64 startTime = 0;

    bool operator==(const ProcessIdentity&) const = default;
};

namespace ProcessInfo {

// The argument list of a process from /proc/<pid>/cmdline; empty when unreadable.
QStringList arguments(qint64 pid);
std::optional<quint64> startTime(qint64 pid);
std::optional<ProcessIdentity> identity(qint64 pid);
// Signal 0 succeeds or fails with EPERM, and the process is not a zombie waiting to be reaped.
bool exists(qint64 pid);
// True when the arguments are exactly those the supervisor launches: "<python…> -u -m kavo_backend".
bool isBackendCommandLine(const QStringList& arguments);
// The real user owning the process, from /proc/<pid>.
std::optional<uint> ownerUid(qint64 pid);

} // namespace ProcessInfo

// Ends a backend process and everything it spawned. With `requireBackendCommandLine`, the
// process is signalled only when it is verifiably a backend: its arguments have the backend's
// exact form, and its identity equals `expected` when one is given (from the pid file), else
// it belongs to this user. SIGTERM first (to the group when it leads one, otherwise
// child-first), SIGKILL once `timeoutSeconds` have passed on `clock` (the system's when none).
// `observer`, when given, hears each step as it happens, so a test can follow the order and
// step its own clock while the process is waited for.
enum class TerminationStep { TerminateSent, StillRunning, KillSent };
using TerminationObserver = std::function<void(TerminationStep)>;
void terminateBackendProcess(qint64 pid, bool requireBackendCommandLine, double timeoutSeconds,
                             const std::optional<ProcessIdentity>& expected = std::nullopt,
                             AppClock* clock = nullptr, const TerminationObserver& observer = {});

// Whether any process is left in the process group `group`.
bool processGroupExists(qint64 group);
// Signals what is left of a backend's process group once the backend itself has ended: the
// commands and servers it started would otherwise keep running. Never this process's own group.
void signalBackendGroupRemains(qint64 group, int signal);

// Ends a backend an earlier run left behind (named by the pid file) whose parent is gone.
void sweepOrphanBackend();
