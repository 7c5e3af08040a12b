#include "vault/VaultEditorNoteDetails.h"

#include "activity/InboxItemWording.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultAttachmentPlacement.h"
#include "vault/VaultNewNoteBody.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

KAVO_LOGGING_CATEGORY(lcVaultEditorNoteDetails, "VaultEditorNoteDetails")

namespace {

// Whether a line names one of the temporary files a paste leaves behind.
bool vaultLineNamesPastedFile(const QString& line)
{
    const QString lower = line.toLower();
    return lower.contains(u"kavo_quick_paste_") || lower.contains(u"kavo_paste_");
}

std::optional<QJsonObject> vaultDetailReplyObject(const BackendReply& reply)
{
    if (!reply.isSuccess() || !reply.data)
        return std::nullopt;
    return jsonObjectOf(*reply.data);
}

} // namespace

QString vaultOpeningBody(const QString& body)
{
    const QString trimmed = body.trimmed();
    const QString title = pastedFilesTitle(trimmed);
    if (title == trimmed)
        return body;
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || vaultLineNamesPastedFile(line))
            continue;
        if (i == 0 && (line.startsWith(QLatin1String("pasted files"), Qt::CaseInsensitive)
                       || line.startsWith(QLatin1String("pasted image"), Qt::CaseInsensitive)))
            continue;
        return body;
    }
    return title;
}

VaultEditorNoteDetails::VaultEditorNoteDetails(Editor editor, QObject* parent)
    : QObject(parent)
    , m_editor(std::move(editor))
{
}

VaultEditorNoteDetails::~VaultEditorNoteDetails() = default;

void VaultEditorNoteDetails::setInputs(QPointer<VaultWorkspaceSession> session, BackendEndpointRef backend)
{
    m_inputs = {std::move(session), std::move(backend)};
}

void VaultEditorNoteDetails::stop()
{
    m_detailLoad.cancel();
}

bool VaultEditorNoteDetails::openNoteIs(const QString& noteID) const
{
    const std::optional<ProactiveInboxItem> note = m_editor.editedNote();
    return note && note->id == noteID;
}

void VaultEditorNoteDetails::start(const QString& noteID)
{
    m_detailLoad.start([this, noteID](CancelToken token) { return loadNoteDetail(token, noteID); });
}

QCoro::Task<> VaultEditorNoteDetails::loadNoteDetail(CancelToken token, QString noteID)
{
    if (isVaultLocalNoteID(noteID)) {
        // Nothing stored to load: its save, tried until it goes through, stores it.
        applyNoteDetail(noteID, VaultNoteDetail{});
        co_return;
    }
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    if (!connection) {
        markNoteDetailFailed(noteID, QStringLiteral("Backend unavailable"));
        co_return;
    }
    const std::optional<QUrl> url = backendURLForID(QStringLiteral("captures"), noteID, connection->baseURL);
    if (!url) {
        markNoteDetailFailed(noteID, QStringLiteral("Backend unavailable"));
        co_return;
    }
    const BackendRequest request = makeBackendRequest(*connection, *url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> object = vaultDetailReplyObject(reply);
    if (!object) {
        qCWarning(lcVaultEditorNoteDetails).noquote()
            << "Note details not loaded:" << Log::privateValue(noteID) << reply.status.value_or(0);
        markNoteDetailFailed(noteID, QStringLiteral("Could not load note details"));
        co_return;
    }
    applyNoteDetail(noteID, parseVaultNoteDetail(*object));
    QCoro::Task<> graph = loadGraphNeighborsAndMentions(token, noteID);
    co_await token.task(std::move(graph));
}

namespace {

// The objects of a graph reply's list; none for a failed reply or one without the list.
QList<QJsonObject> vaultGraphReplyObjects(const BackendReply& reply, const QString& key)
{
    QList<QJsonObject> objects;
    if (!reply.isSuccess())
        return objects;
    const QJsonValue list = reply.jsonObject().value(key);
    if (!list.isArray())
        return objects;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isObject())
            return {};
        objects.append(value.toObject());
    }
    return objects;
}

} // namespace

QCoro::Task<> VaultEditorNoteDetails::loadGraphNeighborsAndMentions(CancelToken token, QString noteID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    if (!connection)
        co_return;
    // The id is a query value here, not a path segment.
    const QUrl neighborsURL = withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("vault/graph/neighbors")),
                                             {{QStringLiteral("note_id"), noteID}, {QStringLiteral("limit"), QStringLiteral("48")}});
    const QUrl mentionsURL = withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("vault/graph/mentions")),
                                            {{QStringLiteral("note_id"), noteID},
                                             {QStringLiteral("limit"), QStringLiteral("24")},
                                             {QStringLiteral("include_unlinked"), QStringLiteral("true")}});
    const BackendRequest neighborsRequest = makeBackendRequest(*connection, neighborsURL, "GET");
    const BackendRequest mentionsRequest = makeBackendRequest(*connection, mentionsURL, "GET");
    // Both requests run at once.
    QCoro::Task<BackendReply> neighborsSending = sendBackendRequest(token, sharedLoopbackSession(), neighborsRequest);
    QCoro::Task<BackendReply> mentionsSending = sendBackendRequest(token, sharedLoopbackSession(), mentionsRequest);
    const BackendReply neighborsReply = co_await token.task(std::move(neighborsSending));
    const BackendReply mentionsReply = co_await token.task(std::move(mentionsSending));
    QList<VaultGraphNeighborRow> neighbors;
    for (const QJsonObject& object : vaultGraphReplyObjects(neighborsReply, QStringLiteral("neighbors"))) {
        if (const std::optional<VaultGraphNeighborRow> row = parseVaultGraphNeighborRow(object))
            neighbors.append(*row);
    }
    QList<VaultLinkedMentionRow> mentions;
    for (const QJsonObject& object : vaultGraphReplyObjects(mentionsReply, QStringLiteral("mentions"))) {
        if (const std::optional<VaultLinkedMentionRow> row = parseVaultLinkedMentionRow(object))
            mentions.append(*row);
    }
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session || m_editor.idInView() != noteID)
        co_return;
    session->setGraphNeighbors(neighbors);
    session->setLinkedMentions(mentions);
    emit graphLoaded(noteID);
}

void VaultEditorNoteDetails::applyNoteDetail(const QString& noteID, const VaultNoteDetail& detail)
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session || m_editor.idInView() != noteID)
        return;
    session->setBacklinks(detail.backlinks);
    session->setVaultNoteAttachments(detail.attachments);
    session->vaultNoteDetailLoadedForNoteID = noteID;
    session->vaultNoteDetailLoadFailedForNoteID.reset();
    static const QStringList loadTexts = {QStringLiteral("Could not load note details"),
                                          QStringLiteral("Backend unavailable"),
                                          QStringLiteral("Loading note details\u2026")};
    if (session->uploadStatus() && loadTexts.contains(*session->uploadStatus()))
        session->setUploadStatus(std::nullopt);
    for (const VaultNoteAttachmentInfo& attachment : detail.attachments)
        m_pendingUploadedAttachmentIDs.remove(attachment.id);
    reconcileExternalEdit(noteID, detail.serverBody);
    cleanMissingAttachmentRefs(noteID, detail.attachments);
    placeExistingAttachmentsInline(noteID, detail.attachments);
    emit detailStateChanged();
    runSaveParkedForLoad(*session);
}

void VaultEditorNoteDetails::markNoteDetailFailed(const QString& noteID, const QString& status)
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session || m_editor.idInView() != noteID)
        return;
    if (status != QLatin1String("Backend unavailable")) {
        session->setBacklinks({});
        session->setGraphNeighbors({});
        session->setLinkedMentions({});
        session->setVaultNoteAttachments({});
    }
    session->vaultNoteDetailLoadedForNoteID.reset();
    session->vaultNoteDetailLoadFailedForNoteID = noteID;
    session->setUploadStatus(status);
    emit detailStateChanged();
    runSaveParkedForLoad(*session);
}

void VaultEditorNoteDetails::runSaveParkedForLoad(VaultWorkspaceSession& session)
{
    if (!session.pendingVaultSaveAfterDetailLoad)
        return;
    session.pendingVaultSaveAfterDetailLoad = false;
    if (const std::optional<ProactiveInboxItem> note = m_editor.selectedNote())
        m_editor.scheduleSave(*note);
}

void VaultEditorNoteDetails::reconcileExternalEdit(const QString& noteID, const QString& serverBody)
{
    const std::optional<ProactiveInboxItem> note = m_editor.selectedNote();
    VaultWorkspaceSession* session = m_inputs.session;
    // Trimmed on both sides: the backend's copy may end in a newline the editor never shows.
    const QString server = serverBody.trimmed();
    const QString draftBody = m_editor.draftBody();
    if (!note || note->id != noteID || server.isEmpty() || server == draftBody.trimmed())
        return;
    const QString baseline = vaultOpeningBody(note->body);
    const bool unsaved = session->saveStatus() != VaultWorkspaceSession::savedLabel();
    if (draftBody.trimmed() == baseline.trimmed() && !unsaved) {
        m_editor.presentBody(server);
        session->setUploadStatus(QStringLiteral("Reloaded external note update"));
    } else if (unsaved && server != baseline.trimmed() && server != note->body.trimmed()) {
        // The backend's copy is still the one this note opened with: the pending save (an
        // upload's reference, say) has not reached it yet, which is no edit from elsewhere.
        session->setUploadStatus(QStringLiteral("External edit detected; finish or reload before continuing"));
    }
}

void VaultEditorNoteDetails::cleanMissingAttachmentRefs(const QString& noteID,
                                                        const QList<VaultNoteAttachmentInfo>& attachments)
{
    if (!openNoteIs(noteID) || !m_pendingUploadedAttachmentIDs.isEmpty())
        return;
    const QString draftBody = m_editor.draftBody();
    const QStringList missing = vaultMissingAttachmentRefIDs(draftBody, attachments, {});
    if (missing.isEmpty())
        return;
    const QSet<QString> ids(missing.cbegin(), missing.cend());
    m_editor.presentBody(vaultRemoveMissingAttachmentRefs(ids, draftBody));
    m_inputs.session->setUploadStatus(QStringLiteral("Removed missing vault attachment reference"));
    if (const std::optional<ProactiveInboxItem> note = m_editor.selectedNote())
        m_editor.scheduleSave(*note);
}

void VaultEditorNoteDetails::placeExistingAttachmentsInline(const QString& noteID,
                                                            const QList<VaultNoteAttachmentInfo>& attachments)
{
    if (!openNoteIs(noteID) || m_migratedNoteIDs.contains(noteID))
        return;
    const QString draftBody = m_editor.draftBody();
    if (!vaultAttachmentIDs(draftBody).isEmpty())
        return;
    const std::optional<QString> placed = vaultBodyWithMediaAttachmentsPlaced(draftBody, attachments);
    if (!placed || *placed == draftBody)
        return;
    m_migratedNoteIDs.insert(noteID);
    m_editor.presentBody(*placed);
    m_inputs.session->setUploadStatus(QStringLiteral("Placed existing attachments inline"));
    if (const std::optional<ProactiveInboxItem> note = m_editor.selectedNote())
        m_editor.scheduleSave(*note);
}

void VaultEditorNoteDetails::retry(const QString& noteID)
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session)
        return;
    session->vaultNoteDetailLoadedForNoteID.reset();
    session->vaultNoteDetailLoadFailedForNoteID.reset();
    session->setUploadStatus(QCoreApplication::translate("Vault", "Loading note details\u2026", "Vault detail reload status"));
    emit detailStateChanged();
    start(noteID);
}

void VaultEditorNoteDetails::registerUploadedAttachment(const QString& attachmentID)
{
    m_pendingUploadedAttachmentIDs.insert(attachmentID);
    if (const std::optional<ProactiveInboxItem> note = m_editor.selectedNote())
        start(note->id);
}
