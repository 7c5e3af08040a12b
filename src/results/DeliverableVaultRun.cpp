#include "results/DeliverableVaultRun.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/VaultWorkspaceReload.h"
#include "chat/transcript/VaultPreCaptureUpload.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace {

const QString kDeliverableVaultUploadFailed = QStringLiteral("Could not upload to Vault.");
const QString kDeliverableVaultCleanupNeeded =
    QStringLiteral("Upload failed; some attachment data may need cleanup in Vault.");
const QString kDeliverableVaultSaveFailed = QStringLiteral("Could not save to Vault.");
const QString kDeliverableVaultAdded = QStringLiteral("Added to Vault");
const QString kDeliverableVaultAddedUnmarked = QStringLiteral("Added to Vault (offer may reappear)");

} // namespace

DeliverableVaultRun* DeliverableVaultRun::start(const BackendConnection& connection, const QString& artifactPath,
                                                const QUrl& fileURL, const Options& options)
{
    auto* run = new DeliverableVaultRun(connection, artifactPath, fileURL, options);
    run->m_task.start([run](CancelToken token) { return run->run(token); });
    return run;
}

DeliverableVaultRun::DeliverableVaultRun(BackendConnection connection, QString artifactPath, QUrl fileURL,
                                         Options options)
    : QObject(QCoreApplication::instance())
    , m_connection(std::move(connection))
    , m_artifactPath(std::move(artifactPath))
    , m_fileURL(std::move(fileURL))
    , m_options(std::move(options))
{
    if (!m_options.session)
        m_options.session = sharedLoopbackSession();
}

QJsonObject DeliverableVaultRun::captureBody(const QString& fileName, const QString& attachmentID)
{
    QJsonObject metadata;
    metadata.insert(QStringLiteral("allow_duplicate"), true);
    metadata.insert(QStringLiteral("triage_state"), QStringLiteral("filed"));
    metadata.insert(QStringLiteral("surface"), QStringLiteral("deliverable_card"));
    QJsonObject body;
    body.insert(QStringLiteral("text"), QStringLiteral("Downloaded file: ") + fileName);
    body.insert(QStringLiteral("source"), QStringLiteral("vault"));
    body.insert(QStringLiteral("attachment_refs"), QJsonArray{attachmentID});
    body.insert(QStringLiteral("title"), fileName);
    body.insert(QStringLiteral("metadata"), metadata);
    return body;
}

QCoro::Task<> DeliverableVaultRun::run(CancelToken token)
{
    const BackendConnection connection = m_connection;
    const QPointer<QNetworkAccessManager> session = m_options.session;
    const QList<QUrl> files{m_fileURL};

    QCoro::Task<QStringList> upload = VaultPreCaptureUpload::uploadFiles(token, files, connection, session);
    const QStringList ids = co_await token.task(std::move(upload));
    if (ids.size() != 1) {
        QCoro::Task<bool> rollback = VaultPreCaptureUpload::rollbackDelete(token, ids, connection, session);
        const bool cleaned = co_await token.task(std::move(rollback));
        if (cleaned)
            end(kDeliverableVaultUploadFailed, std::nullopt);
        else
            end(kDeliverableVaultCleanupNeeded, std::nullopt);
        co_return;
    }

    // The token is read again here: the backend may have restarted during the upload.
    BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("captures")), "POST");
    request.timeout = m_options.captureTimeout;
    request.jsonBody = QJsonDocument(captureBody(m_fileURL.fileName(), ids.first())).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    const BackendReply reply = co_await token.task(std::move(sending));

    if (!reply.status || !reply.isSuccess()) {
        // After our own time-out the capture may still be created, so its attachment stays.
        if (reply.status || isNonTimeoutError(reply)) {
            QCoro::Task<bool> rollback = VaultPreCaptureUpload::rollbackDelete(token, ids, connection, session);
            co_await token.task(std::move(rollback));
        }
        end(kDeliverableVaultSaveFailed, std::nullopt);
        co_return;
    }

    std::optional<QJsonObject> capture;
    const QJsonValue member = reply.jsonObject().value(QLatin1String("capture"));
    if (member.isObject())
        capture = member.toObject();
    postVaultWorkspaceShouldReload(capture);
    emit added();

    const QString artifactPath = m_artifactPath;
    QCoro::Task<bool> marking = markHandled(token, connection, artifactPath, session);
    const bool handled = co_await token.task(std::move(marking));
    if (handled)
        end(std::nullopt, kDeliverableVaultAdded);
    else
        end(std::nullopt, kDeliverableVaultAddedUnmarked);
}

QCoro::Task<bool> DeliverableVaultRun::markHandled(CancelToken token, BackendConnection connection,
                                                   QString artifactPath, QPointer<QNetworkAccessManager> session)
{
    QJsonObject body;
    body.insert(QStringLiteral("artifact_path"), artifactPath);
    const QByteArray encoded = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QUrl url = appendingPathSegments(connection.baseURL, QStringLiteral("deliverable_pipeline/mark_handled"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Built anew each time, so the second attempt carries the token current then.
        BackendRequest request = makeBackendRequest(connection, url, "POST");
        request.timeout = markHandledTimeout;
        request.jsonBody = encoded;
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.isSuccess())
            co_return true;
    }
    co_return false;
}

void DeliverableVaultRun::end(const std::optional<QString>& error, const std::optional<QString>& success)
{
    emit finished(error, success);
    deleteLater();
}
