#include "vault/VaultAttachmentUpload.h"

#include "app/BackendURL.h"
#include "chat/transcript/VaultPreCaptureUpload.h"

#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeData>

#include <memory>

std::optional<QString> vaultAttachmentUploadRefusal(const QUrl& fileURL)
{
    const QFileInfo info(fileURL.toLocalFile());
    if (!fileURL.isLocalFile() || !info.isFile() || !info.isReadable())
        return QStringLiteral("Could not read file.");
    if (info.size() > kVaultAttachmentUploadLimitBytes)
        return QStringLiteral("File is too large to attach.");
    return std::nullopt;
}

QCoro::Task<std::optional<BackendReply>> sendVaultAttachmentUpload(CancelToken token, BackendConnection connection,
                                                                   QUrl fileURL, QString noteID, QString projectID)
{
    std::shared_ptr<QHttpMultiPart> body = vaultAttachmentUploadBody(fileURL, noteID, projectID);
    if (!body)
        co_return std::nullopt;
    const QUrl url = appendingPathSegments(connection.baseURL, QStringLiteral("vault/attachments"));
    BackendRequest request = makeBackendRequest(connection, url, "POST");
    request.multipartBody = std::move(body);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    BackendReply reply = co_await token.task(std::move(sending));
    co_return reply;
}

std::optional<QString> vaultUploadedAttachmentID(const BackendReply& reply)
{
    const QJsonValue id = reply.jsonObject().value(QLatin1String("attachment")).toObject().value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

QList<QUrl> vaultLocalFileURLs(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url);
    }
    return files;
}
