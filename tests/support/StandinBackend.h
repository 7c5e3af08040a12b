#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

// Runs the real stand-in backend process on loopback for integration tests.
class StandinBackend
{
public:
    StandinBackend();
    ~StandinBackend();

    // Starts the process with a fresh token and waits (bounded) for its ready line.
    bool start(int timeoutMs = 15000);
    void stop();

    QUrl baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    qint64 pid() const { return m_process.processId(); }
    QString standardError() const { return m_stderr; }

    static QString backendDirectory();

private:
    QProcess m_process;
    QString m_token;
    QUrl m_baseUrl;
    QString m_stderr;
};
