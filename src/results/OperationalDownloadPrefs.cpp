#include "results/OperationalDownloadPrefs.h"

#include "app/BackendEndpoint.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonValue>

void OperationalDownloadPrefs::applyOperational(const QJsonObject& operational)
{
    const QJsonValue value = operational.value(QStringLiteral("downloads_dir_override"));
    const QString path = value.isString() ? value.toString().trimmed() : QString();
    const QString expanded = path.startsWith(QLatin1String("~/")) ? QDir::homePath() + path.mid(1) : path;
    if (!expanded.isEmpty() && QDir::isAbsolutePath(expanded) && !expanded.contains(QChar(0)))
        UserDefaults::standard().setValue(overrideKey, QDir::cleanPath(expanded));
    else
        UserDefaults::standard().remove(overrideKey);
}

QCoro::Task<std::optional<QJsonObject>> fetchOperationalPrefs(CancelToken token, QPointer<BackendEndpoint> backend)
{
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!connection || !backend || backend->authToken().isEmpty())
        co_return std::nullopt;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences/downloads")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject())
        co_return std::nullopt;
    const QJsonValue operational = body->toObject().value(QStringLiteral("operational"));
    if (!operational.isObject())
        co_return std::nullopt;
    const QJsonObject result = operational.toObject();
    OperationalDownloadPrefs::applyOperational(result);
    co_return result;
}
