#include "support/ScriptedModelServer.h"

#include "app/SourceTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <sys/prctl.h>

#include <csignal>

namespace {

QByteArray scriptedServerHttp(const QString& method, const QUrl& url, const QByteArray& body = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = method == QLatin1String("POST") ? manager.post(request, body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

} // namespace

ScriptedModelServer::ScriptedModelServer() = default;

ScriptedModelServer::~ScriptedModelServer()
{
    kill();
    if (!m_scriptPath.isEmpty())
        QFile::remove(m_scriptPath);
}

bool ScriptedModelServer::start(QString* error, const QJsonObject& script)
{
    QStringList arguments{sourceTreePath() + QStringLiteral("/tests/support/scripted_model_server.py")};
    if (!script.isEmpty()) {
        static int started = 0;
        m_scriptPath = QDir::temp().filePath(
            QStringLiteral("kavo-model-script-%1-%2.json").arg(QCoreApplication::applicationPid()).arg(++started));
        QFile file(m_scriptPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0) {
            *error = QStringLiteral("the script could not be written to ") + m_scriptPath;
            return false;
        }
        arguments << QStringLiteral("--script") << m_scriptPath;
    }
    // Never outlives a test that crashed or was stopped at its time limit.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("the scripted model server did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    QByteArray output;
    while (!deadline.hasExpired() && !output.contains('\n'))
        if (m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            output += m_process.readAllStandardOutput();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^LISTENING (\\d+)")).match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        *error = QStringLiteral("the scripted model server printed no port: ") + QString::fromUtf8(output);
        return false;
    }
    m_baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(match.captured(1));
    return true;
}

void ScriptedModelServer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QJsonArray ScriptedModelServer::requests() const
{
    const QJsonDocument document =
        QJsonDocument::fromJson(scriptedServerHttp(QStringLiteral("GET"), QUrl(m_baseUrl.chopped(3) + QStringLiteral("/_requests"))));
    return document.isArray() ? document.array() : document.object().value(QStringLiteral("requests")).toArray();
}

void ScriptedModelServer::setScript(const QJsonObject& script)
{
    scriptedServerHttp(QStringLiteral("POST"), QUrl(m_baseUrl.chopped(3) + QStringLiteral("/_script")), QJsonDocument(script).toJson());
}

QStringList ScriptedModelServer::userMessages() const
{
    QStringList texts;
    for (const QJsonValue& request : requests()) {
        const QJsonArray messages = request.toObject().value(QStringLiteral("body")).toObject().value(QStringLiteral("messages")).toArray();
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            const QJsonObject message = messages.at(i).toObject();
            if (message.value(QStringLiteral("role")).toString() == QLatin1String("user")) {
                const QJsonValue content = message.value(QStringLiteral("content"));
                texts << (content.isString() ? content.toString() : QString::fromUtf8(QJsonDocument(content.toArray()).toJson()));
                break;
            }
        }
    }
    return texts;
}
