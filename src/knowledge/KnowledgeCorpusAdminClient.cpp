#include "knowledge/KnowledgeCorpusAdminClient.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeRequestFailure.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace KnowledgeCorpusAdminClient {

namespace {

const QString kAdminAddRateLimitedText = QStringLiteral("Add rate limited — wait a minute and try again.");
const QString kAdminRemoveRateLimitedText = QStringLiteral("Remove rate limited — wait a minute and try again.");
const QString kAdminMissingFolderText = QStringLiteral("Missing folder.");
const QString kAdminMissingDocumentText = QStringLiteral("Missing document.");

QString adminTrimmedOfSlashes(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.mid(start, end - start);
}

// The reply body's own message, else the fixed text chosen by status.
QString adminFailureByStatus(const QByteArray& body, const QString& fixedText)
{
    return errorMessage(body).value_or(fixedText);
}

std::optional<QJsonObject> adminReplyObject(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString adminTrimmedText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

QString adminRawText(const QJsonObject& object, const QString& key, const QString& fallback = QString())
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

std::chrono::milliseconds adminTimeout(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = 25.0;
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

QCoro::Task<FolderActionResult<KnowledgeAdminReply>> send(CancelToken token, Endpoint endpoint, QString path,
                                                          QByteArray method, std::optional<QJsonObject> body)
{
    if (endpoint.authToken.isEmpty())
        co_return FolderActionResult<KnowledgeAdminReply>::failure(knowledgeBackendNotReadyText());
    const QUrl base = loopbackNormalizedURL(endpoint.baseURL);
    BackendRequest request;
    request.method = method;
    request.url = appendingPathSegments(base, adminTrimmedOfSlashes(path));
    request.origin = base;
    request.authToken = endpoint.authToken;
    request.timeout = adminTimeout(endpoint.timeoutSeconds);
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (reply.status) {
        KnowledgeAdminReply answered;
        answered.status = *reply.status;
        answered.body = reply.data.value_or(QByteArray());
        co_return FolderActionResult<KnowledgeAdminReply>::success(answered);
    }
    if (reply.timedOut)
        co_return FolderActionResult<KnowledgeAdminReply>::failure(knowledgeTimedOutText());
    if (reply.sent && reply.error)
        co_return FolderActionResult<KnowledgeAdminReply>::failure(*reply.error);
    co_return FolderActionResult<KnowledgeAdminReply>::failure(knowledgeUnexpectedResponseText());
}

QCoro::Task<FolderActionResult<QList<KnowledgeCorpusRow>>> listFolders(CancelToken token, Endpoint endpoint)
{
    using Result = FolderActionResult<QList<KnowledgeCorpusRow>>;
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, QStringLiteral("/knowledge/list"), "GET", std::nullopt));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return Result::failure(sent.failureText());
    if (reply->status < 200 || reply->status > 299)
        co_return Result::failure(adminFailureByStatus(reply->body, QStringLiteral("Could not load folders.")));
    const KnowledgeCorpusListParse parsed = parseKnowledgeCorpusList(reply->body);
    if (parsed.error)
        co_return Result::failure(*parsed.error);
    co_return Result::success(parsed.rows);
}

QCoro::Task<FolderActionResult<CreatedFolder>> createFolder(CancelToken token, Endpoint endpoint, QString name)
{
    using Result = FolderActionResult<CreatedFolder>;
    const QString label = name.trimmed();
    if (label.isEmpty())
        co_return Result::failure(QStringLiteral("Folder name is required."));
    QJsonObject body;
    body.insert(QStringLiteral("label"), label);
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, QStringLiteral("/knowledge/folders"), "POST", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return Result::failure(sent.failureText());
    if (reply->status >= 200 && reply->status <= 299)
        co_return parseCreatedFolder(reply->body);
    if (reply->status == 429)
        co_return Result::failure(adminFailureByStatus(reply->body, kAdminAddRateLimitedText));
    co_return Result::failure(adminFailureByStatus(reply->body, QStringLiteral("Could not create folder.")));
}

QCoro::Task<FolderActionResult<AddDocumentsResult>> addSources(CancelToken token, Endpoint endpoint, QString slug,
                                                               QStringList paths, bool allowOutsideWorkspace)
{
    using Result = FolderActionResult<AddDocumentsResult>;
    const QString folder = slug.trimmed();
    if (folder.isEmpty() || !isSafePathID(folder))
        co_return Result::failure(kAdminMissingFolderText);
    QJsonArray kept;
    for (const QString& path : std::as_const(paths)) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        co_return Result::failure(QStringLiteral("Choose a folder or file path."));
    QJsonObject body;
    body.insert(QStringLiteral("paths"), kept);
    if (allowOutsideWorkspace)
        body.insert(QStringLiteral("allow_outside_workspace"), true);
    const QString path = QStringLiteral("/knowledge/") + folder + QStringLiteral("/sources/add");
    const FolderActionResult<KnowledgeAdminReply> sent = co_await token.task(send(token, endpoint, path, "POST", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return Result::failure(sent.failureText());
    if (reply->status >= 200 && reply->status <= 299)
        co_return parseAddDocumentsResult(reply->body);
    if (reply->status == 429)
        co_return Result::failure(adminFailureByStatus(reply->body, kAdminAddRateLimitedText));
    co_return Result::failure(adminFailureByStatus(reply->body, QStringLiteral("Add failed.")));
}

QCoro::Task<FolderActionResult<MoveDocumentResult>> moveAllDocuments(CancelToken token, Endpoint endpoint,
                                                                     QString sourceSlug, QString targetSlug)
{
    using Result = FolderActionResult<MoveDocumentResult>;
    const QString from = sourceSlug.trimmed();
    const QString to = targetSlug.trimmed();
    if (from.isEmpty() || to.isEmpty() || !isSafePathID(from))
        co_return Result::failure(kAdminMissingFolderText);
    QJsonObject body;
    body.insert(QStringLiteral("to"), to);
    const QString path = QStringLiteral("/knowledge/") + from + QStringLiteral("/sources/move_all");
    const FolderActionResult<KnowledgeAdminReply> sent = co_await token.task(send(token, endpoint, path, "POST", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return Result::failure(sent.failureText());
    if (reply->status >= 200 && reply->status <= 299)
        co_return parseMoveResult(reply->body);
    if (reply->status == 409)
        co_return Result::failure(
            adminFailureByStatus(reply->body, QStringLiteral("Wait for adding to finish before moving documents.")));
    if (reply->status == 429)
        co_return Result::failure(
            adminFailureByStatus(reply->body, QStringLiteral("Move rate limited — wait a minute and try again.")));
    co_return Result::failure(adminFailureByStatus(reply->body, QStringLiteral("Move failed.")));
}

QCoro::Task<std::optional<QString>> deleteSource(CancelToken token, Endpoint endpoint, QString slug, QString sourceID)
{
    const QString folder = slug.trimmed();
    if (folder.isEmpty() || !isSafePathID(folder))
        co_return kAdminMissingFolderText;
    const QString document = sourceID.trimmed();
    if (document.isEmpty() || !isSafePathID(document))
        co_return kAdminMissingDocumentText;
    const QString path = QStringLiteral("/knowledge/") + folder + QStringLiteral("/source/") + document;
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, path, "DELETE", std::nullopt));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return sent.failureText();
    if (reply->status >= 200 && reply->status <= 299)
        co_return std::nullopt;
    if (reply->status == 429)
        co_return adminFailureByStatus(reply->body, kAdminRemoveRateLimitedText);
    co_return adminFailureByStatus(reply->body, QStringLiteral("Remove failed."));
}

QCoro::Task<std::optional<QString>> deleteFolder(CancelToken token, Endpoint endpoint, QString slug)
{
    const QString folder = slug.trimmed();
    if (folder.isEmpty() || !isSafePathID(folder))
        co_return kAdminMissingFolderText;
    const QString path = QStringLiteral("/knowledge/") + folder;
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, path, "DELETE", std::nullopt));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return sent.failureText();
    // Only exactly 200 says the folder is gone.
    if (reply->status == 200)
        co_return std::nullopt;
    if (reply->status == 429)
        co_return adminFailureByStatus(reply->body, kAdminRemoveRateLimitedText);
    co_return adminFailureByStatus(reply->body, QStringLiteral("Remove failed."));
}

QCoro::Task<FolderActionResult<QString>> reconcile(CancelToken token, Endpoint endpoint, QString slug)
{
    using Result = FolderActionResult<QString>;
    const QString failedText = QStringLiteral("Reconcile failed.");
    const QString folder = slug.trimmed();
    if (folder.isEmpty() || !isSafePathID(folder))
        co_return Result::failure(kAdminMissingFolderText);
    const QString path = QStringLiteral("/knowledge/") + folder + QStringLiteral("/reconcile");
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, path, "POST", QJsonObject()));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return Result::failure(sent.failureText());
    if (reply->status != 200)
        co_return Result::failure(adminFailureByStatus(reply->body, failedText));
    const std::optional<QJsonObject> object = adminReplyObject(reply->body);
    if (!object)
        co_return Result::failure(failedText);
    if (!replyIsOK(*object))
        co_return Result::failure(errorMessage(reply->body).value_or(failedText));
    co_return Result::success(adminRawText(*object, QStringLiteral("action_taken"), QStringLiteral("none")));
}

QCoro::Task<ExportOutcome> exportLibrary(CancelToken token, Endpoint endpoint, KnowledgeExportLocationPicker picker)
{
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(send(token, endpoint, QStringLiteral("/knowledge/export"), "GET", std::nullopt));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply)
        co_return ExportOutcome::failed(sent.failureText());
    if (reply->status == 429)
        co_return ExportOutcome::failed(
            adminFailureByStatus(reply->body, QStringLiteral("Export rate limited — wait a minute and try again.")));
    if (reply->status != 200 || reply->body.isEmpty())
        co_return ExportOutcome::failed(adminFailureByStatus(reply->body, QStringLiteral("Export failed.")));
    const QByteArray archive = reply->body;
    if (!picker)
        picker = chooseExportLocation;
    const QString proposedName = QStringLiteral("knowledge_export.zip");
    QCoro::Task<std::optional<QString>> choosing = picker(token, proposedName);
    const std::optional<QString> location = co_await token.task(std::move(choosing));
    co_return saveExportArchive(archive, location);
}

ExportOutcome saveExportArchive(const QByteArray& archive, const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return ExportOutcome::cancelled();
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit())
        return ExportOutcome::failed(QStringLiteral("Export save failed."));
    return ExportOutcome::saved();
}

QCoro::Task<std::optional<QString>> chooseExportLocation(CancelToken token, QString proposedName)
{
    // No parent: only this coroutine ends the dialog, so it can never vanish under the await.
    const std::unique_ptr<QFileDialog, void (*)(QFileDialog*)> dialog(new QFileDialog(),
                                                                       [](QFileDialog* d) { d->deleteLater(); });
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->selectFile(proposedName);
    dialog->open();
    co_await token.signal(dialog.get(), &QFileDialog::finished);
    if (dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString chosen = dialog->selectedFiles().constFirst();
    co_return chosen;
}

std::optional<QString> errorMessage(const std::optional<QByteArray>& body)
{
    const std::optional<QJsonObject> object = adminReplyObject(body);
    if (!object)
        return std::nullopt;
    for (const char* key : {"error", "message", "detail"}) {
        const QString text = adminTrimmedText(*object, QString::fromLatin1(key));
        if (!text.isEmpty())
            return text;
    }
    const QJsonValue detail = object->value(QStringLiteral("detail"));
    if (!detail.isArray())
        return std::nullopt;
    for (const QJsonValue& element : detail.toArray()) {
        QString text;
        if (element.isString())
            text = element.toString().trimmed();
        else if (element.isObject())
            text = adminTrimmedText(element.toObject(), QStringLiteral("msg"));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

bool replyIsOK(const QJsonObject& reply)
{
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    if (ok.isBool())
        return ok.toBool();
    return ok.isDouble() && ok.toDouble() != 0;
}

FolderActionResult<CreatedFolder> parseCreatedFolder(const std::optional<QByteArray>& body)
{
    using Result = FolderActionResult<CreatedFolder>;
    const QString fallback = QStringLiteral("Could not create folder.");
    const std::optional<QJsonObject> object = adminReplyObject(body);
    if (!object)
        return Result::failure(fallback);
    if (!replyIsOK(*object))
        return Result::failure(errorMessage(body).value_or(fallback));
    CreatedFolder folder;
    folder.slug = adminTrimmedText(*object, QStringLiteral("slug"));
    if (folder.slug.isEmpty())
        return Result::failure(errorMessage(body).value_or(fallback));
    const QJsonValue label = object->value(QStringLiteral("label"));
    folder.label = label.isString() ? label.toString().trimmed() : folder.slug;
    return Result::success(folder);
}

FolderActionResult<AddDocumentsResult> parseAddDocumentsResult(const std::optional<QByteArray>& body)
{
    using Result = FolderActionResult<AddDocumentsResult>;
    const QString fallback = QStringLiteral("Add failed.");
    const std::optional<QJsonObject> object = adminReplyObject(body);
    if (!object)
        return Result::failure(fallback);
    if (!replyIsOK(*object))
        return Result::failure(errorMessage(body).value_or(fallback));
    AddDocumentsResult result;
    result.slug = adminTrimmedText(*object, QStringLiteral("slug"));
    result.added = knowledgeJSONLenientInt(object->value(QStringLiteral("added"))).value_or(0);
    result.status = adminRawText(*object, QStringLiteral("status"), QStringLiteral("idle"));
    const QJsonValue skipped = object->value(QStringLiteral("skipped"));
    if (skipped.isArray()) {
        const QJsonArray entries = skipped.toArray();
        const bool allObjects =
            std::all_of(entries.begin(), entries.end(), [](const QJsonValue& entry) { return entry.isObject(); });
        for (qsizetype index = 0; allObjects && index < entries.size(); ++index) {
            const QJsonObject entry = entries.at(index).toObject();
            result.skipped.append({adminRawText(entry, QStringLiteral("path")), adminRawText(entry, QStringLiteral("reason")),
                                   adminRawText(entry, QStringLiteral("code"))});
        }
    }
    return Result::success(result);
}

FolderActionResult<MoveDocumentResult> parseMoveResult(const std::optional<QByteArray>& body)
{
    using Result = FolderActionResult<MoveDocumentResult>;
    const QString fallback = QStringLiteral("Move failed.");
    const std::optional<QJsonObject> object = adminReplyObject(body);
    if (!object)
        return Result::failure(fallback);
    if (!replyIsOK(*object))
        return Result::failure(errorMessage(body).value_or(fallback));
    MoveDocumentResult result;
    result.to = adminTrimmedText(*object, QStringLiteral("to"));
    result.sourceSlug = adminTrimmedText(*object, QStringLiteral("source_slug"));
    result.from = adminRawText(*object, QStringLiteral("from"));
    result.status = adminRawText(*object, QStringLiteral("status"), QStringLiteral("idle"));
    return Result::success(result);
}

} // namespace KnowledgeCorpusAdminClient
