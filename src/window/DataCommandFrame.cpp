#include "window/DataCommandFrame.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"

#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QSaveFile>

KAVO_LOGGING_CATEGORY(lcMenuCommands, "MenuCommands")

namespace DataCommandFrame {

std::optional<BackendConnection> backendGate(BackendEndpoint* backend)
{
    if (!backend)
        return std::nullopt;
    return connectionNow(backend);
}

QCoro::Task<DataCommandReply> postBackendJSON(CancelToken token, BackendConnection connection, QString path, QJsonObject body)
{
    const QUrl url = appendingPathSegments(connection.baseURL, path);
    BackendRequest request = makeBackendRequest(connection, url, "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    DataCommandReply outcome;
    if (!reply.status) {
        outcome.body.insert(QStringLiteral("error"), transportFailureText(reply));
        co_return outcome;
    }
    outcome.status = *reply.status;
    outcome.body = reply.jsonObject();
    co_return outcome;
}

QCoro::Task<BackendReply> getBackend(CancelToken token, BackendConnection connection, QString path)
{
    const QUrl url = appendingPathSegments(connection.baseURL, path);
    const BackendRequest request = makeBackendRequest(connection, url, "GET");
    co_return co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
}

QString failureText(const QJsonObject& reply, bool readMessage, const QString& fallback)
{
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isString())
        return error.toString();
    const QJsonValue message = reply.value(QStringLiteral("message"));
    if (readMessage && message.isString())
        return message.toString();
    return fallback;
}

QString transportFailureText(const BackendReply& reply)
{
    if (reply.error && !reply.error->isEmpty() && !reply.timedOut)
        return *reply.error;
    return backendFailureText(reply);
}

bool restrictFileToOwner(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
           && (QFile::permissions(path) & others) == QFileDevice::Permissions();
}

std::optional<QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // QSaveFile would take over a replaced file's wider mode; narrow it before the first byte.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return QStringLiteral("The file could not be restricted to its owner.");
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

QString unrestrictedExportText()
{
    return QStringLiteral("The exported file could not be restricted to its owner, so it was removed.");
}

} // namespace DataCommandFrame

void DataCommandTasks::launch(std::function<QCoro::Task<>(CancelToken)> body)
{
    prune();
    auto task = std::make_unique<OwnedTask>();
    task->start(std::move(body));
    m_tasks.push_back(std::move(task));
}

int DataCommandTasks::runningCount() const
{
    int count = 0;
    for (const auto& task : m_tasks)
        count += task->isRunning() ? 1 : 0;
    return count;
}

void DataCommandTasks::prune()
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
}
