#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// tests/support/scripted_model_server.py on a free loopback port, an OpenAI-compatible model
// that answers from a script; stopped with this object.
class ScriptedModelServer
{
public:
    ScriptedModelServer();
    ~ScriptedModelServer();
    ScriptedModelServer(const ScriptedModelServer&) = delete;
    ScriptedModelServer& operator=(const ScriptedModelServer&) = delete;

    // Starts the server with `script` (the server's default one when empty) and waits, bounded,
    // for the port it prints.
    bool start(QString* error, const QJsonObject& script = {});
    QString baseUrl() const { return m_baseUrl; } // ".../v1"
    // Stops it at once, as a crash would.
    void kill();
    // Every chat request the server received, oldest first (each {"body", "authorization"}).
    QJsonArray requests() const;
    // The last user message of every chat request, oldest first.
    QStringList userMessages() const;
    // Replaces the script (see the server's docstring).
    void setScript(const QJsonObject& script);

private:
    QProcess m_process;
    QString m_baseUrl;
    QString m_scriptPath;
};
