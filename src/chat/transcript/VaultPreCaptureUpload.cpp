#include "chat/transcript/VaultPreCaptureUpload.h"

#include "chat/composer/ComposerPasteboard.h"
#include "chat/engine/MultipartFormField.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QUuid>

KAVO_LOGGING_CATEGORY(lcVaultPreCaptureUpload, "VaultPreCaptureUpload")

namespace {

// The pre-capture body: no note yet, and empty files are not sent.
std::shared_ptr<QHttpMultiPart> preCaptureUploadBody(const QUrl& fileURL)
{
    const QFileInfo info(fileURL.toLocalFile());
    if (!fileURL.isLocalFile() || !info.isFile() || info.size() == 0)
        return nullptr;
    return vaultAttachmentUploadBody(fileURL, QString(), QString());
}

// The id of an accepted upload: a 2xx reply whose "ok" is true and whose "attachment" has an "id".
std::optional<QString> acceptedAttachmentID(const BackendReply& reply)
{
    if (!reply.isSuccess())
        return std::nullopt;
    const QJsonObject object = reply.jsonObject();
    if (object.value(QLatin1String("ok")) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue id = object.value(QLatin1String("attachment")).toObject().value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace

std::shared_ptr<QHttpMultiPart> vaultAttachmentUploadBody(const QUrl& fileURL, const QString& noteID,
                                                          const QString& projectID)
{
    if (!fileURL.isLocalFile())
        return nullptr;
    const QString path = fileURL.toLocalFile();
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    body->setBoundary("KavoBoundary" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
    auto* file = new QFile(path, body.get());
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
        return nullptr;
    appendFormTextPart(*body, QStringLiteral("note_id"), noteID);
    appendFormTextPart(*body, QStringLiteral("project_id"), projectID);
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"file\"; filename=\"" + escapedFormParameter(fileURL.fileName()) + "\"");
    part.setRawHeader("Content-Type", mimeTypeForFileURL(fileURL).toUtf8());
    part.setBodyDevice(file);
    body->append(part);
    return body;
}

namespace VaultPreCaptureUpload {

QCoro::Task<QStringList> uploadFiles(CancelToken token, QList<QUrl> files, BackendConnection connection,
                                     QPointer<QNetworkAccessManager> session)
{
    QStringList ids;
    const QUrl url = appendingPathSegments(connection.baseURL, QStringLiteral("vault/attachments"));
    for (const QUrl& fileURL : files) {
        std::shared_ptr<QHttpMultiPart> body = preCaptureUploadBody(fileURL);
        if (!body) {
            qCCritical(lcVaultPreCaptureUpload, "Skipped attachment (unreadable): %s", qPrintable(Log::privateValue(fileURL.fileName())));
            continue;
        }
        BackendRequest request = makeBackendRequest(connection, url, "POST");
        request.multipartBody = std::move(body);
        request.timeout = kUploadTimeout;
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QString> id = acceptedAttachmentID(reply);
        if (!id) {
            if (reply.status)
                qCCritical(lcVaultPreCaptureUpload, "Vault attachment upload failed for %s HTTP %d",
                           qPrintable(Log::privateValue(fileURL.fileName())), *reply.status);
            else
                qCCritical(lcVaultPreCaptureUpload, "Vault attachment upload error for %s: %s",
                           qPrintable(Log::privateValue(fileURL.fileName())), qPrintable(Log::privateValue(reply.error.value_or(QStringLiteral("no reply")))));
            continue;
        }
        ids.append(*id);
    }
    if (ids.size() != files.size())
        qCCritical(lcVaultPreCaptureUpload, "Partial attachment upload: %lld/%lld succeeded", qint64(ids.size()),
                  qint64(files.size()));
    co_return ids;
}

QCoro::Task<bool> rollbackDelete(CancelToken token, QStringList ids, BackendConnection connection,
                                 QPointer<QNetworkAccessManager> session)
{
    bool allDeleted = true;
    const QUrl base = appendingPathSegments(connection.baseURL, QStringLiteral("vault/attachments"));
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        BackendRequest request = makeBackendRequest(connection, appendingPathSegment(base, pathIDOrInvalid(id)), "DELETE");
        request.timeout = kDeleteTimeout;
        QCoro::Task<BackendReply> deleting = sendBackendRequest(token, session, request);
        const BackendReply reply = co_await token.task(std::move(deleting));
        if (reply.isSuccess() || reply.status == 404)
            continue;
        allDeleted = false;
        if (reply.status)
            qCCritical(lcVaultPreCaptureUpload, "Pre-capture rollback delete failed for %s HTTP %d",
                      qPrintable(Log::privateValue(id)), *reply.status);
        else
            qCCritical(lcVaultPreCaptureUpload, "Pre-capture rollback delete error for %s: %s",
                      qPrintable(Log::privateValue(id)), qPrintable(Log::privateValue(reply.error.value_or(QStringLiteral("no reply")))));
    }
    co_return allDeleted;
}

} // namespace VaultPreCaptureUpload

bool isNonTimeoutError(const BackendReply& reply)
{
    return !reply.timedOut;
}
