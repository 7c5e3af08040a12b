#include "activity/ActivityViewModel.h"

#include "activity/ActivityNotesArchive.h"
#include "activity/InboxRowParsers.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

bool isCaptureItem(const ProactiveInboxItem& item)
{
    return item.itemType == QLatin1String("capture");
}

qsizetype captureIndexOf(const QList<ProactiveInboxItem>& items, const QString& id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}

void captureReplaceOrPrepend(QList<ProactiveInboxItem>& items, const ProactiveInboxItem& capture)
{
    const qsizetype index = captureIndexOf(items, capture.id);
    if (index >= 0)
        items[index] = capture;
    else
        items.prepend(capture);
}

void captureRemoveAll(QList<ProactiveInboxItem>& items, const QString& id)
{
    items.removeIf([&id](const ProactiveInboxItem& item) { return item.id == id; });
}

QString capturePath(const QString& captureID, const char* tail = nullptr)
{
    QString path = QStringLiteral("captures/") + pathIDOrInvalid(captureID);
    if (tail)
        path += QLatin1Char('/') + QLatin1String(tail);
    return path;
}

} // namespace

// --- list updates ------------------------------------------------------------------------------

void ActivityViewModel::setProjectWorkspaceItems(QList<ProactiveInboxItem> items)
{
    if (items == m_projectWorkspaceItems)
        return;
    m_projectWorkspaceItems = std::move(items);
    emit projectWorkspaceItemsChanged();
}

void ActivityViewModel::applyCaptureToLists(const ProactiveInboxItem& capture)
{
    if (!isCaptureItem(capture))
        return;
    const bool deleted = !capture.deletedAt.isEmpty();
    const bool archived = capture.status == QLatin1String("archived");

    QList<ProactiveInboxItem> workspace = m_projectWorkspaceItems;
    if (deleted)
        captureRemoveAll(workspace, capture.id);
    else
        captureReplaceOrPrepend(workspace, capture);

    QList<ProactiveInboxItem> archivedList = m_archive->archivedInboxItems();
    captureRemoveAll(archivedList, capture.id);
    if (!deleted && archived)
        archivedList.prepend(capture);

    QList<ProactiveInboxItem> inbox = m_inboxItems;
    if (!deleted && !archived && capture.projectID.isEmpty())
        captureReplaceOrPrepend(inbox, capture);
    else
        captureRemoveAll(inbox, capture.id);

    setProjectWorkspaceItems(std::move(workspace));
    m_archive->setArchivedInboxItems(std::move(archivedList));
    setInboxItems(std::move(inbox));
}

void ActivityViewModel::removeDeletedCaptureLocally(const QString& captureID)
{
    m_archive->supersedeDeletedLoad();
    m_archive->supersedeArchivedLoad();

    std::optional<ProactiveInboxItem> snapshot;
    for (const QList<ProactiveInboxItem>* list :
         {&std::as_const(m_inboxItems), &std::as_const(m_projectWorkspaceItems), &m_archive->archivedInboxItems()}) {
        const qsizetype index = captureIndexOf(*list, captureID);
        if (index >= 0) {
            snapshot = list->at(index);
            break;
        }
    }

    QList<ProactiveInboxItem> inbox = m_inboxItems;
    captureRemoveAll(inbox, captureID);
    setInboxItems(std::move(inbox));
    QList<ProactiveInboxItem> workspace = m_projectWorkspaceItems;
    captureRemoveAll(workspace, captureID);
    setProjectWorkspaceItems(std::move(workspace));
    QList<ProactiveInboxItem> archivedList = m_archive->archivedInboxItems();
    captureRemoveAll(archivedList, captureID);
    m_archive->setArchivedInboxItems(std::move(archivedList));

    m_pendingOptimisticCaptureByID.remove(captureID);

    if (snapshot) {
        m_archive->addOptimisticDeletion(captureID);
        QList<ProactiveInboxItem> deletedList = m_archive->deletedVaultItems();
        captureRemoveAll(deletedList, captureID);
        deletedList.prepend(*snapshot);
        m_archive->setDeletedVaultItems(std::move(deletedList));
    }
}

void ActivityViewModel::rememberOptimisticCapture(const ProactiveInboxItem& capture)
{
    m_pendingOptimisticCaptureByID.insert(capture.id, capture);
    while (m_pendingOptimisticCaptureByID.size() > maxPendingOptimisticCaptures) {
        auto oldest = m_pendingOptimisticCaptureByID.begin();
        for (auto it = m_pendingOptimisticCaptureByID.begin(); it != m_pendingOptimisticCaptureByID.end(); ++it) {
            if (it->ts < oldest->ts)
                oldest = it;
        }
        m_pendingOptimisticCaptureByID.erase(oldest);
    }
}

bool ActivityViewModel::upsertCaptureFromCreateRow(const QJsonObject& row)
{
    const std::optional<ProactiveInboxItem> capture = parseCaptureRow(row);
    if (!capture) {
        qCCritical(lcActivityViewModel, "upsertCaptureFromCreateRow: missing capture id in POST row");
        return false;
    }
    rememberOptimisticCapture(*capture);
    applyCaptureToLists(*capture);
    return true;
}

std::optional<ProactiveInboxItem> ActivityViewModel::captureItem(const QString& captureID) const
{
    for (const QList<ProactiveInboxItem>* list :
         {&m_inboxItems, &m_projectWorkspaceItems, &m_archive->archivedInboxItems(), &m_archive->deletedVaultItems()}) {
        for (const ProactiveInboxItem& item : *list) {
            if (item.id == captureID && isCaptureItem(item))
                return item;
        }
    }
    return std::nullopt;
}

// --- requests ----------------------------------------------------------------------------------

void ActivityViewModel::settleConfirmedCapture(const ProactiveInboxItem& capture, bool archivedListChanges)
{
    applyCaptureToLists(capture);
    // A fetch of the archive that started before this change must not undo it.
    if (archivedListChanges)
        m_archive->supersedeArchivedLoad();
    m_pendingOptimisticCaptureByID.remove(capture.id);
}

QCoro::Task<std::optional<ProactiveInboxItem>> ActivityViewModel::sendCaptureOperation(
    CancelToken token, QUrl baseURL, QString authToken, QString path, QByteArray method, std::optional<QJsonObject> body,
    const char* errorLog, bool logHTTPStatus)
{
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, path, {}, method, std::move(body), false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "%s: %s", errorLog, qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return std::nullopt;
    }
    if (!reply.isSuccess()) {
        if (logHTTPStatus)
            qCCritical(lcActivityViewModel, "Capture update HTTP %d", *reply.status);
        co_return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "%s: %s", errorLog, qUtf8Printable(Log::privateValue(parseError.errorString())));
        co_return std::nullopt;
    }
    const QJsonValue capture = document.object().value(QStringLiteral("capture"));
    if (!document.isObject() || !capture.isObject())
        co_return std::nullopt;
    co_return parseCaptureRow(capture.toObject());
}

QCoro::Task<bool> ActivityViewModel::unarchiveCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID)
{
    const QPointer<ActivityViewModel> self = this;
    const QJsonObject body{{QStringLiteral("status"), QStringLiteral("inbox")}};
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID), "PATCH", body, "Capture unarchive error", false);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return false;
    settleConfirmedCapture(*capture, true);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::archiveCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID)
{
    const QPointer<ActivityViewModel> self = this;
    if (!captureItem(captureID)) {
        // Not a note: archiving an inbox card or entry dismisses it.
        QCoro::Task<bool> dismissing = dismissActionCard(token, baseURL, authToken, captureID);
        const bool dismissed = co_await token.task(std::move(dismissing));
        co_return dismissed;
    }
    const QJsonObject body{{QStringLiteral("status"), QStringLiteral("archived")}};
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID), "PATCH", body, "Capture archive error", false);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return false;
    settleConfirmedCapture(*capture, true);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::fileCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID,
                                                 QString projectID, QString section)
{
    const QPointer<ActivityViewModel> self = this;
    QJsonObject body{{QStringLiteral("project_id"), projectID}};
    const QString trimmedSection = section.trimmed();
    if (!trimmedSection.isEmpty())
        body.insert(QStringLiteral("section"), trimmedSection);
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID, "file"), "POST", body, "Capture file error", false);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return false;
    settleConfirmedCapture(*capture, true);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::unfileCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID, "unfile"), "POST", std::nullopt, "Capture unfile error", false);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return false;
    settleConfirmedCapture(*capture, false);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::updateCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID,
                                                   QString title, QString body, QStringList tags,
                                                   std::optional<QStringList> attachmentRefs)
{
    const QPointer<ActivityViewModel> self = this;
    QJsonObject payload{{QStringLiteral("title"), title},
                        {QStringLiteral("body"), body},
                        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)}};
    if (attachmentRefs)
        payload.insert(QStringLiteral("attachment_refs"), QJsonArray::fromStringList(*attachmentRefs));
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID), "PATCH", payload, "Capture update error", true);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return false;
    settleConfirmedCapture(*capture, false);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::deleteCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, capturePath(captureID), {}, "DELETE", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "Capture delete error: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return false;
    }
    // A 404 means "already gone" only when the backend was asked about this very id; a refused id
    // went out as "_invalid_id_", whose 404 says nothing about the capture.
    const bool gone = *reply.status == 404 && isSafePathID(captureID);
    if (!reply.isSuccess() && !gone)
        co_return false;
    if (self)
        removeDeletedCaptureLocally(captureID);
    co_return true;
}

QCoro::Task<std::optional<ProactiveInboxItem>> ActivityViewModel::restoreCapture(CancelToken token, QUrl baseURL,
                                                                                 QString authToken, QString captureID)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<std::optional<ProactiveInboxItem>> sending = sendCaptureOperation(
        token, baseURL, authToken, capturePath(captureID, "restore"), "POST", std::nullopt, "Vault restore error", false);
    const std::optional<ProactiveInboxItem> capture = co_await token.task(std::move(sending));
    if (!self || !capture)
        co_return std::nullopt;
    m_archive->supersedeDeletedLoad();
    QList<ProactiveInboxItem> deletedList = m_archive->deletedVaultItems();
    captureRemoveAll(deletedList, captureID);
    m_archive->setDeletedVaultItems(std::move(deletedList));
    m_archive->removeOptimisticDeletion(captureID);
    applyCaptureToLists(*capture);
    if (capture->status == QLatin1String("archived"))
        m_archive->supersedeArchivedLoad();
    m_pendingOptimisticCaptureByID.remove(captureID);
    co_return capture;
}

QCoro::Task<bool> ActivityViewModel::dismissActionCard(CancelToken token, QUrl baseURL, QString authToken, QString itemID)
{
    const QPointer<ActivityViewModel> self = this;
    const qsizetype index = captureIndexOf(m_inboxItems, itemID);
    if (index < 0)
        co_return false;
    const ProactiveInboxItem item = m_inboxItems.at(index);
    if (isCaptureItem(item)) {
        QCoro::Task<bool> deleting = deleteCapture(token, baseURL, authToken, itemID);
        const bool deleted = co_await token.task(std::move(deleting));
        co_return deleted;
    }
    const QUrl normalized = loopbackNormalizedURL(baseURL);
    if (item.itemType == QLatin1String("action_card")) {
        const QJsonObject body{{QStringLiteral("state"), QStringLiteral("dismissed")}};
        QCoro::Task<BackendReply> sending = sendActivityRequest(
            token, normalized, authToken, QStringLiteral("action_cards/") + pathIDOrInvalid(itemID), {}, "PATCH", body, false);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.status) {
            qCCritical(lcActivityViewModel, "Action card dismiss error: %s",
                       qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
            co_return false;
        }
        if (!reply.isSuccess() || !self)
            co_return false;
        removeInboxItems(itemID);
        co_return true;
    }
    if (item.itemType == QLatin1String("proactive") && item.kind == QLatin1String("observation")) {
        QCoro::Task<bool> dismissing = dismissObservation(token, normalized, authToken, itemID);
        const bool dismissed = co_await token.task(std::move(dismissing));
        if (dismissed && self)
            removeInboxItems(itemID);
        co_return dismissed;
    }
    QCoro::Task<bool> marking = markProactiveProcessed(token, normalized, authToken, QStringList{itemID});
    const bool marked = co_await token.task(std::move(marking));
    if (marked && self)
        removeInboxItems(itemID);
    co_return marked;
}

QCoro::Task<bool> ActivityViewModel::processCaptures(CancelToken token, QUrl baseURL, QString authToken, QString captureID)
{
    const QJsonObject body{{QStringLiteral("ids"), QJsonArray{captureID}}, {QStringLiteral("limit"), 1}};
    QCoro::Task<BackendReply> sending = sendActivityRequest(token, baseURL, authToken, QStringLiteral("captures/process"),
                                                            {}, "POST", body, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "Capture process error: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return false;
    }
    co_return reply.isSuccess();
}
