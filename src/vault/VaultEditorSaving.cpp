#include "vault/VaultEditorSaving.h"

#include "activity/InboxRowParsers.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PendingWrites.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/Log.h"
#include "vault/VaultAttachmentDeletion.h"
#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultAttachmentPlacement.h"
#include "vault/VaultNewNoteBody.h"
#include "vault/VaultNoteBodySanitizer.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

KAVO_LOGGING_CATEGORY(lcVaultEditorSaving, "VaultEditorSaving")

namespace {

QString vaultSavingText(const char* text, const char* comment)
{
    return QCoreApplication::translate("Vault", text, comment);
}

QString vaultSavingLabel()
{
    static const QString label = vaultSavingText("Saving\u2026", "Vault: note save in progress");
    return label;
}

QString vaultRetryingLabel()
{
    static const QString label = vaultSavingText("Couldn't save \u2014 retrying", "Vault: save failed, retrying");
    return label;
}

QString vaultSaveFailedLabel()
{
    return VaultWorkspaceSession::saveFailedLabel();
}

const QString& vaultCouldNotSaveText()
{
    static const QString text = QStringLiteral("Could not save note");
    return text;
}

// The status line of a failed save, with the reason when there is one.
QString vaultCouldNotSaveText(const QString& failure)
{
    return failure.isEmpty() ? vaultCouldNotSaveText() : vaultCouldNotSaveText() + QStringLiteral(": ") + failure;
}

bool vaultIsCouldNotSaveText(const std::optional<QString>& status)
{
    return status && (*status == vaultCouldNotSaveText() || status->startsWith(vaultCouldNotSaveText() + QStringLiteral(": ")));
}

QStringList vaultSplitTags(const QString& text)
{
    QStringList tags;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

} // namespace

VaultEditorSaving::VaultEditorSaving(Editor editor, QObject* parent)
    : QObject(parent)
    , m_editor(std::move(editor))
{
    PendingWrites::shared().add(this, {[this] { flushPendingSave(); }, [this] { return hasPendingSave(); },
                                       [this] { return hasFailedSave(); }, [this] { return failedSaveNames(); }});
}

VaultEditorSaving::~VaultEditorSaving() = default;

void VaultEditorSaving::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
}

bool VaultEditorSaving::openNoteIs(const QString& noteID) const
{
    const std::optional<ProactiveInboxItem> note = m_editor.editedNote();
    return note && note->id == noteID;
}

void VaultEditorSaving::saveLeftNote()
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session)
        return;
    if (m_draftNote
        && (session->saveTask().isRunning() || session->pendingVaultSaveAfterDetailLoad || m_unsaved.find(m_draftNote->id)))
        flushPendingEditsOf(*m_draftNote);
    session->saveTask().cancel();
}

std::optional<VaultUnsavedDraft> VaultEditorSaving::unsavedDraftToReopen(const ProactiveInboxItem& note)
{
    std::optional<VaultUnsavedDraft> unsaved = m_unsaved.find(note.id);
    if (unsaved && *unsaved == VaultUnsavedDraft{note.content, note.body, note.tags}) {
        m_unsaved.saved(note.id, *unsaved);
        unsaved.reset();
    }
    return unsaved;
}

VaultUnsavedDraft VaultEditorSaving::editorDraft() const
{
    const VaultEditorDraftText text = m_editor.draftText();
    return {text.title, sanitizeVaultNoteBody(text.body), vaultSplitTags(text.tags)};
}

void VaultEditorSaving::scheduleJournal()
{
    // Not pushed back by each key: a crash while typing loses at most this moment of it.
    if (m_journalNoteID || !m_draftNote)
        return;
    m_journalNoteID = m_draftNote->id;
    QTimer::singleShot(kJournalMs, this, [this] { journalOpenNote(); });
}

void VaultEditorSaving::journalOpenNote()
{
    const std::optional<QString> noteID = std::exchange(m_journalNoteID, std::nullopt);
    // A note left meanwhile kept its edits as it was left.
    if (!noteID || !m_draftNote || m_draftNote->id != *noteID)
        return;
    const VaultUnsavedDraft latest = editorDraft();
    // What the backend stored last needs no copy: a stale one would later undo a newer edit.
    if (latest == VaultUnsavedDraft{m_draftNote->content, m_draftNote->body, m_draftNote->tags})
        m_unsaved.discard(*noteID);
    else
        m_unsaved.keepOnDisk(*noteID, latest);
}

void VaultEditorSaving::scheduleSave(const ProactiveInboxItem& note)
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session)
        return;
    session->saveTask().cancel();
    const bool pending = session->vaultNoteDetailLoadedForNoteID != note.id
                         && session->vaultNoteDetailLoadFailedForNoteID != note.id;
    session->pendingVaultSaveAfterDetailLoad = pending;
    QPointer<VaultEditorSaving> saving = this;
    const QString noteID = note.id;
    QTimer::singleShot(0, session, [saving, noteID] {
        if (saving && saving->m_inputs.session && saving->openNoteIs(noteID))
            saving->m_inputs.session->setSaveStatus(vaultSavingLabel());
    });
    if (pending)
        return;
    session->saveTask().start([this, note](CancelToken token) { return runSave(token, note, true); });
}

void VaultEditorSaving::flushPendingSave()
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session || !m_draftNote)
        return;
    if (session->pendingVaultSaveAfterDetailLoad) {
        // The details may take a while yet: the title, body and tags go now, as when the note is left.
        session->pendingVaultSaveAfterDetailLoad = false;
        session->saveTask().cancel();
        flushPendingEditsOf(*m_draftNote);
        return;
    }
    if (!session->saveTask().isRunning() || !m_saveWaitsOnClock)
        return; // nothing waits, or the request is on its way already
    const ProactiveInboxItem note = m_editor.selectedNote().value_or(*m_draftNote);
    session->saveTask().start([this, note](CancelToken token) { return runSave(token, note, false); });
}

bool VaultEditorSaving::hasPendingSave()
{
    VaultWorkspaceSession* session = m_inputs.session;
    // A save pausing before it is tried again has failed; waiting for it gains nothing.
    if (session && ((session->saveTask().isRunning() && !m_saveRetry) || session->pendingVaultSaveAfterDetailLoad))
        return true;
    if (m_unsaved.isWritingFiles())
        return true;
    return std::any_of(m_flushSaves.cbegin(), m_flushSaves.cend(), [](const OwnedTask& task) { return task.isRunning(); });
}

bool VaultEditorSaving::hasFailedSave()
{
    // Lost at a quit: a note whose save failed and whose copy did not reach the disk either, or a
    // new note the backend never stored (no list would offer its copy again); a note left with
    // its save failed goes on failing though no save of it retries any more.
    if (hasPendingSave())
        return false;
    return (m_saveRetry && (isVaultLocalNoteID(m_saveRetry->noteID) || m_unsaved.fileWriteFailed(m_saveRetry->noteID)))
           || !m_unsaved.heldOnlyHere().isEmpty();
}

QStringList VaultEditorSaving::failedSaveNames() const
{
    QStringList notes;
    if (m_saveRetry)
        notes.append(m_saveRetry->noteID);
    for (const QString& noteID : m_unsaved.heldOnlyHere()) {
        if (!notes.contains(noteID))
            notes.append(noteID);
    }
    QStringList names;
    for (const QString& noteID : std::as_const(notes)) {
        QString title;
        if (openNoteIs(noteID))
            title = m_editor.draftText().title.trimmed();
        else if (const std::optional<VaultUnsavedDraft> kept = m_unsaved.keptThisRun(noteID))
            title = kept->title.trimmed();
        names.append(tr("the note “%1”").arg(title.isEmpty() ? tr("Untitled") : title));
    }
    return names;
}

void VaultEditorSaving::keepFailedDraft(const QString& noteID, const VaultUnsavedDraft& sent, const QString& failure)
{
    // The open note's editor holds its latest text; a note left meanwhile, what was kept when it was left.
    VaultUnsavedDraft latest = sent;
    if (openNoteIs(noteID))
        latest = editorDraft();
    else if (const std::optional<VaultUnsavedDraft> kept = m_unsaved.find(noteID))
        latest = *kept;
    m_unsaved.keepOnDisk(noteID, latest);
    if (m_inputs.session)
        m_inputs.session->setUploadStatus(vaultCouldNotSaveText(failure));
}

QCoro::Task<> VaultEditorSaving::runSave(CancelToken token, ProactiveInboxItem note, bool debounced)
{
    if (debounced) {
        m_saveWaitsOnClock = true;
        co_await token.sleep(std::chrono::milliseconds(kSaveDebounceMs), *m_clock);
    }
    m_saveWaitsOnClock = false;
    // A save that fails (a full disk, the backend away) is tried again by itself, less often
    // the longer it fails, until it goes through or the user types, leaves the note or quits.
    const quint64 run = ++m_saveRuns;
    const SaveRetryPause pause(*this, run);
    for (int attempt = 0;; ++attempt) {
        // A flushed save (a quit waits) makes one attempt; a save after typing a second one soon.
        QCoro::Task<SaveOutcome> saving = saveOnce(token, note, debounced && attempt == 0);
        const SaveOutcome outcome = co_await token.task(std::move(saving));
        if (outcome != SaveOutcome::failedForNow) {
            if (attempt > 0)
                PendingWrites::shared().writerDone();
            co_return;
        }
        m_saveRetry = {run, note.id};
        // The note is held only here now: whoever shows that looks again.
        PendingWrites::shared().writerDone();
        m_saveWaitsOnClock = true;
        co_await token.sleep(saveRetryDelay(attempt), *m_clock);
        m_saveWaitsOnClock = false;
        m_saveRetry.reset();
    }
}

VaultEditorSaving::SaveRetryPause::~SaveRetryPause()
{
    // A run cancelled in its pause is not failing any more; a later run's pause is its own.
    if (m_saving && m_saving->m_saveRetry && m_saving->m_saveRetry->run == m_run)
        m_saving->m_saveRetry.reset();
}

std::chrono::milliseconds VaultEditorSaving::saveRetryDelay(int attempt)
{
    static constexpr std::array<int, 5> delaysMs{2000, 5000, 15000, 30000, 60000};
    return std::chrono::milliseconds(delaysMs[std::clamp<size_t>(size_t(std::max(attempt, 0)), 0, delaysMs.size() - 1)]);
}

QCoro::Task<VaultEditorSaving::SaveOutcome> VaultEditorSaving::saveOnce(CancelToken token, ProactiveInboxItem note,
                                                                         bool retrySoon)
{
    const VaultNoteSavePlan plan = prepareSave(note);
    if (!plan.shouldSave)
        co_return SaveOutcome::done;
    QPointer<VaultWorkspaceSession> session = m_inputs.session;
    QCoro::Task<VaultNoteSaveResult> first = saveNote(token, note.id, plan.title, plan.body, plan.tags, plan.attachmentRefs);
    VaultNoteSaveResult result = co_await token.task(std::move(first));
    if (!result.saved && !result.gone && result.mayPass && retrySoon) {
        if (session)
            session->setSaveStatus(vaultRetryingLabel());
        m_saveWaitsOnClock = true;
        co_await token.sleep(std::chrono::milliseconds(kSaveRetryMs), *m_clock);
        m_saveWaitsOnClock = false;
        QCoro::Task<VaultNoteSaveResult> second =
            saveNote(token, note.id, plan.title, plan.body, plan.tags, plan.attachmentRefs);
        result = co_await token.task(std::move(second));
    }
    const VaultUnsavedDraft sent{plan.title, plan.body, plan.tags};
    if (result.gone) {
        // What the editor holds now goes into the new note, typing since the plan included.
        const VaultUnsavedDraft latest = openNoteIs(note.id) ? editorDraft() : sent;
        QCoro::Task<std::optional<ProactiveInboxItem>> creating = recreateGoneNote(token, note, latest);
        const std::optional<ProactiveInboxItem> created = co_await token.task(std::move(creating));
        if (!created && session)
            session->setSaveStatus(vaultSaveFailedLabel());
        co_return created ? SaveOutcome::done : SaveOutcome::failedForNow;
    }
    if (!result.saved) {
        keepFailedDraft(note.id, sent, result.failure);
        if (session)
            session->setSaveStatus(vaultSaveFailedLabel());
        co_return result.mayPass ? SaveOutcome::failedForNow : SaveOutcome::refused;
    }
    m_unsaved.saved(note.id, sent);
    if (!session)
        co_return SaveOutcome::done;
    updateSavedNoteInList(note.id, plan.title, plan.body, plan.tags);
    // Edits kept on disk before this save are now either stored, and their copy goes at once (a
    // quit may follow), or older than the editor's text, which is kept in their place.
    if (openNoteIs(note.id) && m_unsaved.find(note.id)) {
        if (editorDraft() == sent)
            m_unsaved.discard(note.id);
        else
            scheduleJournal();
    }
    session->setSaveStatus(VaultWorkspaceSession::savedLabel());
    // A later success ends the failure the status line still reports.
    if (vaultIsCouldNotSaveText(session->uploadStatus()))
        session->setUploadStatus(std::nullopt);
    int failedDeletions = 0;
    for (const QString& attachmentID : plan.unusedAttachmentIDs) {
        token.throwIfCancelled();
        QCoro::Task<bool> deleting = deleteVaultNoteAttachment(token, m_inputs.backend, session, attachmentID);
        const bool deleted = co_await token.task(std::move(deleting));
        if (!deleted)
            ++failedDeletions;
    }
    if (failedDeletions > 0 && session)
        session->setUploadStatus(QStringLiteral("Saved, but some unused attachments could not be removed"));
    co_return SaveOutcome::done;
}

VaultNoteSavePlan VaultEditorSaving::prepareSave(const ProactiveInboxItem& note)
{
    VaultNoteSavePlan plan;
    VaultWorkspaceSession* session = m_inputs.session;
    const std::optional<ProactiveInboxItem> open = m_editor.editedNote();
    if (!session || !open || open->id != note.id) {
        if (session)
            session->setSaveStatus(VaultWorkspaceSession::savedLabel());
        return plan;
    }
    const VaultEditorDraftText text = m_editor.draftText();
    plan.title = text.title;
    plan.body = sanitizeVaultNoteBody(text.body);
    if (plan.body != text.body) {
        // An ordinary draft change: the editor shows it and a further save follows.
        m_editor.replaceBody(plan.body);
        session->setUploadStatus(QStringLiteral("Removed unsafe content from note body"));
    }
    plan.tags = vaultSplitTags(text.tags);
    const bool loaded = session->vaultNoteDetailLoadedForNoteID == note.id;
    const bool failed = session->vaultNoteDetailLoadFailedForNoteID == note.id;
    const QSet<QString> uploads = m_editor.pendingUploads();
    const QStringList pendingUploads(uploads.cbegin(), uploads.cend());
    if (loaded) {
        const QStringList missing = vaultMissingAttachmentRefIDs(plan.body, session->vaultNoteAttachments(), pendingUploads);
        if (!missing.isEmpty()) {
            const QSet<QString> ids(missing.cbegin(), missing.cend());
            plan.body = vaultRemoveMissingAttachmentRefs(ids, plan.body);
            m_editor.replaceBody(plan.body);
            session->setUploadStatus(QStringLiteral("Removed missing vault attachment reference"));
        }
    }
    if (plan.title == open->content && plan.body == open->body && plan.tags == open->tags && !isVaultLocalNoteID(note.id)) {
        session->setSaveStatus(VaultWorkspaceSession::savedLabel());
        return plan;
    }
    if (loaded) {
        plan.attachmentRefs = vaultAttachmentRefsForSave(plan.body, session->vaultNoteAttachments(), pendingUploads);
        plan.unusedAttachmentIDs = vaultUnplacedImageAttachmentIDs(plan.body, session->vaultNoteAttachments());
        plan.shouldSave = true;
    } else if (failed) {
        plan.shouldSave = true;
    } else {
        session->pendingVaultSaveAfterDetailLoad = true;
        session->setSaveStatus(vaultSavingLabel());
    }
    return plan;
}

QCoro::Task<VaultNoteSaveResult> VaultEditorSaving::saveNote(CancelToken token, QString noteID, QString title,
                                                             QString body, QStringList tags,
                                                             std::optional<QStringList> attachmentRefs)
{
    if (isVaultLocalNoteID(noteID)) {
        // Never stored yet: its save creates it.
        const VaultNoteSaveResult notStored{false, true, QString()};
        co_return notStored;
    }
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    const std::optional<QUrl> url =
        connection ? backendURLForID(QStringLiteral("captures"), noteID, connection->baseURL) : std::nullopt;
    if (!url) {
        const VaultNoteSaveResult unsent{false, false, backendFailureText(BackendReply{})};
        co_return unsent;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("title"), title);
    payload.insert(QStringLiteral("body"), body);
    payload.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    if (attachmentRefs)
        payload.insert(QStringLiteral("attachment_refs"), QJsonArray::fromStringList(*attachmentRefs));
    BackendRequest request = makeBackendRequest(*connection, *url, "PATCH");
    request.jsonBody = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    VaultNoteSaveResult result{reply.isSuccess(), reply.status == 404, QString()};
    const int status = reply.status.value_or(0);
    result.mayPass = status == 0 || status >= 500 || status == 408 || status == 409 || status == 429;
    if (!result.saved) {
        qCWarning(lcVaultEditorSaving).noquote()
            << "Note not saved:" << Log::privateValue(noteID) << reply.status.value_or(0);
        result.failure = backendFailureText(reply);
    }
    co_return result;
}

QCoro::Task<std::optional<ProactiveInboxItem>> VaultEditorSaving::recreateGoneNote(CancelToken token, ProactiveInboxItem gone,
                                                                                   VaultUnsavedDraft draft)
{
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    const std::optional<QUrl> url = connection ? backendURL(QStringLiteral("captures"), connection->baseURL) : std::nullopt;
    if (!url) {
        keepFailedDraft(gone.id, draft, backendFailureText(BackendReply{}));
        co_return std::nullopt;
    }
    // The same folder while it exists, else where a new note goes.
    QString projectID;
    QString section;
    const auto project = std::find_if(m_inputs.projects.cbegin(), m_inputs.projects.cend(),
                                      [&gone](const CaptureProject& p) { return p.id == gone.projectID; });
    const QString goneSection = trimmingFolderSlashes(gone.section);
    if (!gone.projectID.isEmpty() && project != m_inputs.projects.cend()
        && (goneSection.isEmpty() || project->vaultFolderPaths.contains(goneSection))) {
        projectID = gone.projectID;
        section = goneSection;
    } else if (m_inputs.session) {
        projectID = m_inputs.session->selectedProjectID();
        section = m_inputs.session->selectedVaultFolderPath().trimmed();
    }
    // The backend takes no note without text; a text equal to the title stores an empty body.
    QString title = draft.title;
    QString text = draft.body;
    if (text.trimmed().isEmpty())
        text = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title;
    if (title.trimmed().isEmpty() && draft.body.trimmed().isEmpty())
        title = text;
    const QJsonObject payload = vaultNewNoteBody(title, text, draft.tags, projectID, section);
    BackendRequest request = makeBackendRequest(*connection, *url, "POST");
    request.jsonBody = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const QJsonObject row = reply.jsonObject().value(QStringLiteral("capture")).toObject();
    const std::optional<ProactiveInboxItem> created = reply.isSuccess() ? parseCaptureRow(row) : std::nullopt;
    if (!created) {
        qCWarning(lcVaultEditorSaving).noquote()
            << "Gone note not stored anew:" << Log::privateValue(gone.id) << reply.status.value_or(0);
        keepFailedDraft(gone.id, draft, backendFailureText(reply));
        co_return std::nullopt;
    }
    m_unsaved.discard(gone.id);
    const bool open = openNoteIs(gone.id);
    if (open) {
        // The gone note is left without saving it again; typing since the request goes on in the new one.
        m_draftNote.reset();
        const VaultUnsavedDraft now = editorDraft();
        if (now != VaultUnsavedDraft{created->content, created->body, created->tags})
            m_unsaved.keep(created->id, now);
    }
    QList<ProactiveInboxItem> items = m_inputs.items.value();
    items.removeIf([&gone](const ProactiveInboxItem& item) { return item.id == gone.id; });
    items.append(*created);
    m_inputs.items.setValue(items);
    if (m_inputs.session) {
        // Adopting the new note ends the running save task: the status is set here.
        if (open)
            m_inputs.session->setSelectedNoteID(created->id);
        if (isVaultLocalNoteID(gone.id))
            m_inputs.session->setUploadStatus(vaultSavingText("New note created", "Vault: a new note stored at last"));
        else
            m_inputs.session->setUploadStatus(
                vaultSavingText("The note was gone; saved as a new note.", "Vault: edited note no longer on the server"));
    }
    postVaultWorkspaceShouldReload(row);
    co_return created;
}

QCoro::Task<> VaultEditorSaving::appendReferenceToStoredNote(CancelToken token, ProactiveInboxItem note, QString reference)
{
    ProactiveInboxItem stored = note;
    for (const ProactiveInboxItem& item : m_inputs.items.value()) {
        if (item.id == note.id)
            stored = item;
    }
    const QString placed = vaultBodyWithAppendedReference(stored.body, reference);
    QCoro::Task<VaultNoteSaveResult> saving = saveNote(token, stored.id, stored.content, placed, stored.tags, std::nullopt);
    const VaultNoteSaveResult result = co_await token.task(std::move(saving));
    if (result.saved)
        updateSavedNoteInList(stored.id, stored.content, placed, stored.tags);
}

void VaultEditorSaving::updateSavedNoteInList(const QString& noteID, const QString& title, const QString& body,
                                              const QStringList& tags)
{
    QList<ProactiveInboxItem> items = m_inputs.items.value();
    for (ProactiveInboxItem& item : items) {
        if (item.id != noteID)
            continue;
        item.content = title;
        item.body = body;
        item.tags = tags;
        m_inputs.items.setValue(items);
        if (m_draftNote && m_draftNote->id == noteID)
            m_draftNote = item;
        // A new title or text may change which links reach the open note.
        if (m_editor.onListedNoteSaved)
            m_editor.onListedNoteSaved();
        return;
    }
}

void VaultEditorSaving::flushPendingEditsOf(const ProactiveInboxItem& note)
{
    const VaultEditorDraftText text = m_editor.draftText();
    const QString title = text.title;
    const QString body = sanitizeVaultNoteBody(text.body);
    const QStringList tags = vaultSplitTags(text.tags);
    if (title == note.content && body == note.body && tags == note.tags) {
        m_unsaved.discard(note.id); // an earlier copy of its edits would undo a later change
        return;
    }
    // Kept until the backend has it: coming back to the note shows it even before the save ends,
    // and a crash before then does not lose it.
    const VaultUnsavedDraft draft{title, body, tags};
    m_unsaved.keepOnDisk(note.id, draft);
    // The old note's attachment set is left as it is: only title, body and tags go out.
    m_flushSaves.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    OwnedTask& task = m_flushSaves.emplace_back();
    const QString noteID = note.id;
    task.start([this, note, noteID, draft](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<VaultNoteSaveResult> saving = saveNote(token, noteID, draft.title, draft.body, draft.tags, std::nullopt);
        const VaultNoteSaveResult result = co_await token.task(std::move(saving));
        if (result.saved) {
            m_unsaved.saved(noteID, draft);
            updateSavedNoteInList(noteID, draft.title, draft.body, draft.tags);
        } else if (result.gone) {
            QCoro::Task<std::optional<ProactiveInboxItem>> creating = recreateGoneNote(token, note, draft);
            co_await token.task(std::move(creating));
        } else {
            keepFailedDraft(noteID, draft, result.failure);
        }
    });
}

