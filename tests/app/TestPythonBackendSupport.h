#pragma once

// Shared by the supervisor's integration tests: an interpreter where discovery looks first,
// small HTTP helpers and a record of state changes.

#include "app/BackendTestHttp.h"
#include "app/PythonBackend.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace BackendTestSupport {

// The text of the supervisor's setup log (~/.kavo/logs/setup.log); empty when there is none.
inline QString setupLog()
{
    QFile file(PythonBackend::logsDirectory() + QStringLiteral("/setup.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ~/.kavo/venv/bin/python3 as a link to the system's python3: candidate 1 of discovery.
inline QString installInterpreter()
{
    const QString folder = qEnvironmentVariable("HOME") + "/.kavo/venv/bin";
    QDir().mkpath(folder);
    const QString link = folder + "/python3";
    if (!QFile::exists(link))
        QFile::link(QStandardPaths::findExecutable("python3"), link);
    return link;
}

inline QUrl endpoint(const PythonBackend& backend, const QString& path)
{
    QUrl url = backend.baseURL().value_or(QUrl());
    url.setPath("/" + path);
    return url;
}

// Every state the supervisor passes through, with the setup phases.
class StateRecorder : public QObject
{
public:
    explicit StateRecorder(PythonBackend* backend)
        : m_backend(backend)
    {
        connect(backend, &PythonBackend::stateChanged, this, [this] {
            states << m_backend->state();
            phases << m_backend->setupPhase();
        });
        connect(backend, &PythonBackend::setupPhaseChanged, this, [this] { phaseLog << m_backend->setupPhase(); });
    }
    // Index of the first entry of that kind at or after `from`, or -1.
    int indexOf(PythonBackend::State::Kind kind, int from = 0) const
    {
        for (int i = from; i < states.size(); ++i)
            if (states[i].kind() == kind)
                return i;
        return -1;
    }
    int count(PythonBackend::State::Kind kind) const
    {
        return int(std::count_if(states.begin(), states.end(), [kind](const auto& s) { return s.kind() == kind; }));
    }

    QList<PythonBackend::State> states;
    QStringList phases; // setupPhase when each state was entered
    QStringList phaseLog; // every setupPhase value, in order

private:
    PythonBackend* m_backend;
};

inline bool processGone(qint64 pid)
{
    return pid > 0 && !ProcessInfo::exists(pid);
}

} // namespace BackendTestSupport
