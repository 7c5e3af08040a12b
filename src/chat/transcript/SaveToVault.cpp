#include "chat/transcript/SaveToVault.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/VaultWorkspaceReload.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatViewSupport.h"
#include "chat/transcript/VaultPreCaptureUpload.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

KAVO_LOGGING_CATEGORY(lcSaveToVault, "SaveToVault")

namespace {

const QString kCouldNotSave = QStringLiteral("Could not save note to Vault.");
const QString kUploadFailed = QStringLiteral("Could not upload attachment(s)");
const QString kTimedOut = QStringLiteral("Capture timed out; check Vault before retrying");
const QString kAlreadyCaptured = QStringLiteral("Already captured");
const QString kRollbackIncomplete = QStringLiteral("; uploaded files may remain on server");

NoteCaptureResult failure(const QString& text)
{
    return NoteCaptureResult{false, text};
}

QString withRollbackNote(const QString& text, bool rolledBack)
{
    if (rolledBack)
        return text;
    return text + kRollbackIncomplete;
}

QJsonObject captureBody(const QString& text, const QString& threadID, const QStringList& attachmentIDs)
{
    QJsonObject metadata;
    metadata.insert(QStringLiteral("triage_state"), QStringLiteral("filed"));
    metadata.insert(QStringLiteral("allow_duplicate"), true);
    metadata.insert(QStringLiteral("surface"), QStringLiteral("chat"));
    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("source"), QStringLiteral("vault"));
    body.insert(QStringLiteral("thread_id"), threadID);
    body.insert(QStringLiteral("metadata"), metadata);
    body.insert(QStringLiteral("tags"), QJsonArray());
    body.insert(QStringLiteral("section"), QString());
    if (!attachmentIDs.isEmpty())
        body.insert(QStringLiteral("attachment_refs"), QJsonArray::fromStringList(attachmentIDs));
    return body;
}

// The text of a capture refused with `status`: the backend's own error when it gave one.
QString refusalText(int status, const QByteArray& body)
{
    QString text = QStringLiteral("Could not save note to Vault (%1).").arg(status);
    if (status == 409)
        text = kAlreadyCaptured;
    return ChatViewSupport::vaultCaptureFailureMessage(body, text);
}

} // namespace

SaveToVault::SaveToVault(ChatViewModel* model, QObject* parent)
    : QObject(parent), m_model(model), m_session(sharedLoopbackSession())
{
}

QString SaveToVault::noteTextForCapture(const QString& noteText, const QStringList& folderPaths)
{
    const QString trimmed = noteText.trimmed();
    if (!trimmed.isEmpty() || folderPaths.isEmpty())
        return trimmed;
    QStringList lines;
    for (const QString& path : folderPaths)
        lines.append(QStringLiteral("- ") + path);
    return QStringLiteral("Folders:\n") + lines.join(QLatin1Char('\n'));
}

QCoro::Task<NoteCaptureResult> SaveToVault::saveNoteToVault(CancelToken token, BackendEndpointRef backend,
                                                            QString threadID, QString noteText, QList<QUrl> files,
                                                            QStringList folderPaths,
                                                            QPointer<QNetworkAccessManager> session,
                                                            std::chrono::milliseconds captureTimeout)
{
    const std::optional<QUrl> baseURL = baseURLOf(backend.data());
    if (!baseURL)
        co_return failure(backendUnavailableText());
    const BackendConnection connection{backend, *baseURL};

    QString text = noteTextForCapture(noteText, folderPaths);
    if (text.isEmpty()) {
        if (files.isEmpty())
            co_return failure(kCouldNotSave);
        text = QStringLiteral("[Attached files]");
    }

    QStringList uploaded;
    if (!files.isEmpty()) {
        QCoro::Task<QStringList> upload = VaultPreCaptureUpload::uploadFiles(token, files, connection, session);
        uploaded = co_await token.task(std::move(upload));
        if (uploaded.size() != files.size()) {
            QCoro::Task<bool> rollback = VaultPreCaptureUpload::rollbackDelete(token, uploaded, connection, session);
            const bool rolledBack = co_await token.task(std::move(rollback));
            co_return failure(withRollbackNote(kUploadFailed, rolledBack));
        }
    }

    // The token is read again here: the backend may have restarted during the uploads.
    BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("captures")), "POST");
    request.timeout = captureTimeout;
    request.jsonBody = QJsonDocument(captureBody(text, threadID, uploaded)).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));

    if (!reply.status) {
        if (!isNonTimeoutError(reply)) {
            qCWarning(lcSaveToVault, "Capture timed out after %lld uploads", qint64(uploaded.size()));
            co_return failure(kTimedOut);
        }
        qCWarning(lcSaveToVault, "Capture request failed: %s", qPrintable(Log::privateValue(reply.error.value_or(QString()))));
        QCoro::Task<bool> rollback = VaultPreCaptureUpload::rollbackDelete(token, uploaded, connection, session);
        const bool rolledBack = co_await token.task(std::move(rollback));
        co_return failure(withRollbackNote(kCouldNotSave, rolledBack));
    }
    if (!reply.isSuccess()) {
        const int status = *reply.status;
        qCWarning(lcSaveToVault, "Capture refused HTTP %d", status);
        QCoro::Task<bool> rollback = VaultPreCaptureUpload::rollbackDelete(token, uploaded, connection, session);
        const bool rolledBack = co_await token.task(std::move(rollback));
        const QString refused = refusalText(status, reply.data.value_or(QByteArray()));
        co_return failure(withRollbackNote(refused, rolledBack));
    }

    std::optional<QJsonObject> capture;
    const QJsonValue member = reply.jsonObject().value(QLatin1String("capture"));
    if (member.isObject())
        capture = member.toObject();
    postVaultWorkspaceShouldReload(capture);
    co_return NoteCaptureResult{true, std::nullopt};
}

void SaveToVault::runNoteCapture(const QString& threadID, const QString& noteText, const QList<QUrl>& files,
                                 const QList<QUrl>& folders)
{
    QStringList folderPaths;
    for (const QUrl& folder : folders)
        folderPaths.append(folder.toLocalFile());
    BackendEndpoint* backend = m_backend ? m_backend.data() : (m_model ? m_model->backend() : nullptr);
    const BackendEndpointRef endpoint(backend);
    const QPointer<QNetworkAccessManager> session = m_session;
    const std::chrono::milliseconds timeout = m_captureTimeout;
    m_task.start([this, endpoint, session, timeout, threadID, noteText, files, folderPaths](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<NoteCaptureResult> save =
            saveNoteToVault(token, endpoint, threadID, noteText, files, folderPaths, session, timeout);
        const NoteCaptureResult result = co_await token.task(std::move(save));
        if (result.saved) {
            if (m_model)
                m_model->setSendError(std::nullopt);
            for (const QUrl& file : files)
                ComposerTemporaryFiles::shared().release(file);
        } else if (m_model) {
            m_model->setSendError(result.error.value_or(kCouldNotSave));
        }
        emit noteCaptureFinished(result.saved);
    });
}

void SaveToVault::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
