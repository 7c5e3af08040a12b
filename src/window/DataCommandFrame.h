#pragma once

#include "app/BackendRequest.h"
#include "platform/Log.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;

KAVO_DECLARE_LOGGING_CATEGORY(lcMenuCommands)

// The outcome of a data command's POST: the HTTP status (0 when no HTTP reply came) and the
// reply's JSON object (empty for any other body; after a transport failure only "error").
struct DataCommandReply
{
    int status = 0;
    QJsonObject body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// What the File menu's data commands share: the backend gate, the request form, the failure
// texts and the owner-only files.
namespace DataCommandFrame {

// The backend's address and token right now; nothing without a backend or an address. The
// commands never start the backend and never wait for it.
std::optional<BackendConnection> backendGate(BackendEndpoint* backend);

// POST `body` as JSON to `path` (30 s total).
QCoro::Task<DataCommandReply> postBackendJSON(CancelToken token, BackendConnection connection, QString path, QJsonObject body);

// GET `path` (30 s total); the raw reply.
QCoro::Task<BackendReply> getBackend(CancelToken token, BackendConnection connection, QString path);

// The reply's "error" when it is a string; else, when `readMessage`, its "message" when it is a
// string; else `fallback`.
QString failureText(const QJsonObject& reply, bool readMessage, const QString& fallback);

// The description of a request that got no HTTP reply.
QString transportFailureText(const BackendReply& reply);

// Sets the file's permissions to 0600; false when that could not be done.
bool restrictFileToOwner(const QString& path);

// Writes `bytes` whole to `path`: the file is 0600 before its first byte and replaces the
// target atomically. The failure's description, or nothing on success.
std::optional<QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

// Shown (with the command's failure title) when an exported file could not be made private.
QString unrestrictedExportText();

} // namespace DataCommandFrame

// The commands' tasks: each menu choice starts one that nobody waits for; choosing again starts
// another. They end with their owner.
class DataCommandTasks
{
public:
    void launch(std::function<QCoro::Task<>(CancelToken)> body);
    int runningCount() const;

private:
    void prune();

    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
