#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"
#include "platform/ValueBinding.h"
#include "vault/VaultUnsavedDrafts.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <list>
#include <optional>

class VaultWorkspaceSession;

// What a save sends, worked out from the drafts when the debounce ends.
struct VaultNoteSavePlan
{
    QString title;
    QString body;
    QStringList tags;
    std::optional<QStringList> attachmentRefs;
    QStringList unusedAttachmentIDs;
    bool shouldSave = false;
};

// What a save's request came back with.
struct VaultNoteSaveResult
{
    bool saved = false;
    // The backend no longer has the note (404).
    bool gone = false;
    // Why it was not stored, as the backend or the request convention says.
    QString failure;
    // The refusal may pass by itself (the backend away or failing, a full disk), so the save is
    // tried again later; a refusal of the note itself (too long, say) is not.
    bool mayPass = true;
};

// The text the editor holds as typed: the tags are one comma-separated text.
struct VaultEditorDraftText
{
    QString title;
    QString body;
    QString tags;
};

// The vault editor's saving of the note it holds: the save 0.65 s after the last edit, built
// from a plan of the drafts, tried again by itself while it fails (less often the longer it
// fails); a note gone from the backend stored anew; the edits of a note the editor leaves sent
// at once; and the drafts the backend does not have yet, kept (on disk once a save failed, and
// a moment after each edit, so a crash keeps them) until a save stores them. Registered with
// `PendingWrites` for the quit. The editor column owns it and is reached through `Editor`.
class VaultEditorSaving : public QObject
{
    Q_OBJECT
public:
    // What the saving reads from the editor and hands back to it.
    struct Editor
    {
        // The note whose text the editor holds and saves, while one is open.
        std::function<std::optional<ProactiveInboxItem>()> editedNote;
        // The note the editor shows.
        std::function<std::optional<ProactiveInboxItem>()> selectedNote;
        // The title, body and tags as the editor holds them.
        std::function<VaultEditorDraftText()> draftText;
        // A body the save plan cleaned replaces the editor's, as an edit of its own.
        std::function<void(const QString& body)> replaceBody;
        // Attachments uploaded to the open note that its details do not list yet.
        std::function<QSet<QString>()> pendingUploads;
        // A saved title or text went into the note list.
        std::function<void()> onListedNoteSaved;
    };

    // The editor's inputs the saving works with.
    struct Inputs
    {
        QPointer<VaultWorkspaceSession> session;
        ValueBinding<QList<ProactiveInboxItem>> items;
        QList<CaptureProject> projects;
        BackendEndpointRef backend;
    };

    static constexpr int kSaveDebounceMs = 650;
    // The open note's edits reach the disk this soon, typing or not, so a crash keeps them.
    static constexpr int kJournalMs = 250;
    static constexpr int kSaveRetryMs = 800;

    explicit VaultEditorSaving(Editor editor, QObject* parent = nullptr);
    ~VaultEditorSaving() override;

    void setInputs(Inputs inputs);

    // The note whose drafts the editor holds, as it was applied.
    const std::optional<ProactiveInboxItem>& draftNote() const { return m_draftNote; }
    void setDraftNote(std::optional<ProactiveInboxItem> note) { m_draftNote = std::move(note); }

    // Saves the note 0.65 s after the last call (after its details, when they are loading).
    void scheduleSave(const ProactiveInboxItem& note);
    // Keeps the open note's edits on disk a moment after they were made.
    void scheduleJournal();
    // The editor leaves the note it holds: the note's waiting save ends, and its edits (those a
    // failed save left unsaved too) are sent now instead of being dropped.
    void saveLeftNote();
    // What the editor opens the note with in place of its stored text: its edits the backend
    // does not have yet. None when there are none, or when the backend has them after all.
    std::optional<VaultUnsavedDraft> unsavedDraftToReopen(const ProactiveInboxItem& note);
    // Sends the open note's waiting save now, without the rest of its debounce (the quit path,
    // through PendingWrites).
    void flushPendingSave();
    // A save of the user's edits waits or is on its way (a failed one pausing before it is
    // tried again is not).
    bool hasPendingSave();
    // The open note's save failed, is tried again later, and a quit now would lose its text;
    // what the quit would lose, named for the user.
    bool hasFailedSave();
    QStringList failedSaveNames() const;
    // The pause before a failed save is tried again by itself, growing with each failure.
    static std::chrono::milliseconds saveRetryDelay(int attempt);
    // Drafts whose save has not reached the backend, kept until one does.
    VaultUnsavedDrafts& unsavedDrafts() { return m_unsaved; }
    // The clock the save's debounce and retry wait on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

    // Stores the note as the list holds it with `reference` appended (an upload made for a note
    // the user left meanwhile).
    QCoro::Task<> appendReferenceToStoredNote(CancelToken token, ProactiveInboxItem note, QString reference);

private:
    bool openNoteIs(const QString& noteID) const;
    // The title, body and tags the editor holds, as a save sends them.
    VaultUnsavedDraft editorDraft() const;
    void journalOpenNote();

    VaultNoteSavePlan prepareSave(const ProactiveInboxItem& note);
    QCoro::Task<> runSave(CancelToken token, ProactiveInboxItem note, bool debounced);
    // One save of the note, with one quick retry when `retrySoon`.
    enum class SaveOutcome { done, failedForNow, refused };
    QCoro::Task<SaveOutcome> saveOnce(CancelToken token, ProactiveInboxItem note, bool retrySoon);
    // Ends a save run's retry pause with the run, however it ends.
    class SaveRetryPause
    {
    public:
        SaveRetryPause(VaultEditorSaving& saving, quint64 run) : m_saving(&saving), m_run(run) {}
        ~SaveRetryPause();
        SaveRetryPause(const SaveRetryPause&) = delete;
        SaveRetryPause& operator=(const SaveRetryPause&) = delete;

    private:
        QPointer<VaultEditorSaving> m_saving;
        quint64 m_run;
    };
    QCoro::Task<VaultNoteSaveResult> saveNote(CancelToken token, QString noteID, QString title, QString body,
                                              QStringList tags, std::optional<QStringList> attachmentRefs);
    // A failed save: what the note holds now is kept on disk, and the status line says why.
    void keepFailedDraft(const QString& noteID, const VaultUnsavedDraft& sent, const QString& failure);
    // The note was gone from the backend: the text is stored as a new note in its place (the
    // same folder while that exists), which replaces it in the list; empty when that failed too.
    QCoro::Task<std::optional<ProactiveInboxItem>> recreateGoneNote(CancelToken token, ProactiveInboxItem gone,
                                                                    VaultUnsavedDraft draft);
    void updateSavedNoteInList(const QString& noteID, const QString& title, const QString& body,
                               const QStringList& tags);
    void flushPendingEditsOf(const ProactiveInboxItem& note);

    Editor m_editor;
    Inputs m_inputs;
    AppClock* m_clock = &AppClock::system();
    // The note whose drafts the editor holds, as it was applied.
    std::optional<ProactiveInboxItem> m_draftNote;
    VaultUnsavedDrafts m_unsaved;
    // The open note whose edits wait to be kept on disk; none while no edit waits.
    std::optional<QString> m_journalNoteID;
    // The open note's save is waiting out its debounce or its retry pause.
    bool m_saveWaitsOnClock = false;
    // The save run pausing after a failure before it tries again, and its note.
    struct SaveRetry
    {
        quint64 run = 0;
        QString noteID;
    };
    std::optional<SaveRetry> m_saveRetry;
    quint64 m_saveRuns = 0;
    // Saves of notes the user switched away from before their debounce ended.
    std::list<OwnedTask> m_flushSaves;
};
