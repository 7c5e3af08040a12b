#include "vault/VaultPreCaptureUpload.h"

#include "app/BackendEndpoint.h"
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

// The multipart body of one file, or nothing when the file cannot be read.
std::shared_ptr<QHttpMultiPart> uploadBody(const QUrl& fileURL)
{
    const QString path = fileURL.toLocalFile();
    if (!fileURL.isLocalFile() || !QFileInfo(path).isFile())
        return nullptr;
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    body->setBoundary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
    auto* file = new QFile(path, body.get());
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    appendFormTextPart(*body, QStringLiteral("note_id"), QString());
    appendFormTextPart(*body, QStringLiteral("project_id"), QString());
    const QString type = mimeTypeForFileURL(QUrl::fromLocalFile(path));
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"files\"; filename=\"" + escapedFormParameter(fileURL.fileName()) + "\"");
    part.setRawHeader("Content-Type", type.toUtf8());
    part.setBodyDevice(file);
    body->append(part);
    return body;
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

namespace VaultPreCaptureUpload {

QCoro::Task<QStringList> uploadFiles(CancelToken token, QList<QUrl> files, BackendConnection connection,
                                     QPointer<QNetworkAccessManager> session)
{
    QStringList ids;
    const QUrl url = appendingPathSegments(connection.baseURL, QStringLiteral("vault/attachments"));
    for (const QUrl& fileURL : files) {
        std::shared_ptr<QHttpMultiPart> body = uploadBody(fileURL);
        if (!body) {
            qCWarning(lcVaultPreCaptureUpload, "Cannot read attachment %s", qPrintable(Log::privateValue(fileURL.fileName())));
            continue;
        }
        BackendRequest request = makeBackendRequest(connection, url, "POST");
        request.multipartBody = std::move(body);
        request.timeout = kUploadTimeout;
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
        const std::optional<QString> id = acceptedAttachmentID(reply);
        if (!id) {
            qCWarning(lcVaultPreCaptureUpload, "Attachment upload failed HTTP %d: %s", reply.status.value_or(0),
                      qPrintable(Log::privateValue(reply.error.value_or(QString()))));
            continue;
        }
        ids.append(*id);
    }
    if (ids.size() != files.size())
        qCWarning(lcVaultPreCaptureUpload, "Partial attachment upload: %lld/%lld succeeded", qint64(ids.size()),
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
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
        if (reply.isSuccess() || reply.status == 404)
            continue;
        allDeleted = false;
        if (reply.status)
            qCWarning(lcVaultPreCaptureUpload, "Pre-capture rollback delete failed for %s HTTP %d",
                      qPrintable(Log::privateValue(id)), *reply.status);
        else
            qCWarning(lcVaultPreCaptureUpload, "Pre-capture rollback delete error for %s: %s",
                      qPrintable(Log::privateValue(id)), qPrintable(reply.error.value_or(QStringLiteral("no reply"))));
    }
    co_return allDeleted;
}

} // namespace VaultPreCaptureUpload

bool isNonTimeoutError(const BackendReply& reply)
{
    return !reply.timedOut;
}
