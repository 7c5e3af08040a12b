#pragma once

#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultNoteAttachmentInfo.h"
#include "vault/VaultNoteDetailRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class VaultWorkspaceSession;

// The body the editor opens: the short pasted-files title only when the body is nothing but
// that listing (a title line and the pasted names), so written text around it is never lost.
// Any other body opens as it was stored, blank lines and a last newline included: whatever the
// editor opens with is what its next save sends.
QString vaultOpeningBody(const QString& body);

// The vault editor's load of the open note's details from the backend: its attachments and
// backlinks into the session, then its graph neighbours and mentions; the body brought in line
// with them (an edit made elsewhere, references to attachments it no longer has, attachments
// placed inline), and the attachments uploaded to the note that no load has listed yet. The
// editor column owns it and is reached through `Editor`.
class VaultEditorNoteDetails : public QObject
{
    Q_OBJECT
public:
    // What the details read from the editor and hand back to it.
    struct Editor
    {
        // The note the editor shows.
        std::function<std::optional<ProactiveInboxItem>()> selectedNote;
        // The note whose text the editor holds and saves.
        std::function<std::optional<ProactiveInboxItem>()> editedNote;
        // The id of the note in view: the selected one, else the first of the folder.
        std::function<std::optional<QString>()> idInView;
        std::function<QString()> draftBody;
        // A body the details brought in line, shown as no edit of the user's.
        std::function<void(const QString& body)> presentBody;
        std::function<void(const ProactiveInboxItem& note)> scheduleSave;
    };

    explicit VaultEditorNoteDetails(Editor editor, QObject* parent = nullptr);
    ~VaultEditorNoteDetails() override;

    void setInputs(QPointer<VaultWorkspaceSession> session, BackendEndpointRef backend);

    // Loads the note's details, in place of a load under way.
    void start(const QString& noteID);
    // Ends the load under way, which then writes nothing.
    void stop();
    // Loads them again after a failed load, the banner showing the load.
    void retry(const QString& noteID);
    // An attachment the rich text view uploaded to the open note: counted until a load lists
    // it, which starts now.
    void registerUploadedAttachment(const QString& attachmentID);

    // Attachments uploaded to the open note that no detail load has listed yet.
    const QSet<QString>& pendingUploadedAttachmentIDs() const { return m_pendingUploadedAttachmentIDs; }
    void addPendingUpload(const QString& attachmentID) { m_pendingUploadedAttachmentIDs.insert(attachmentID); }
    void clearPendingUploads() { m_pendingUploadedAttachmentIDs.clear(); }

signals:
    // The session's detail state of the note in view changed (loading, loaded, failed).
    void detailStateChanged();
    // The note's graph neighbours and mentions are in the session.
    void graphLoaded(const QString& noteID);

private:
    bool openNoteIs(const QString& noteID) const;
    QCoro::Task<> loadNoteDetail(CancelToken token, QString noteID);
    void applyNoteDetail(const QString& noteID, const VaultNoteDetail& detail);
    // The open note's graph neighbours and mentions, kept only while it is still in view.
    QCoro::Task<> loadGraphNeighborsAndMentions(CancelToken token, QString noteID);
    void markNoteDetailFailed(const QString& noteID, const QString& status);
    // A save parked while the load ran goes now, the load having ended either way.
    void runSaveParkedForLoad(VaultWorkspaceSession& session);
    void reconcileExternalEdit(const QString& noteID, const QString& serverBody);
    void cleanMissingAttachmentRefs(const QString& noteID, const QList<VaultNoteAttachmentInfo>& attachments);
    void placeExistingAttachmentsInline(const QString& noteID, const QList<VaultNoteAttachmentInfo>& attachments);

    struct Inputs
    {
        QPointer<VaultWorkspaceSession> session;
        BackendEndpointRef backend;
    };
    Editor m_editor;
    Inputs m_inputs;
    QSet<QString> m_pendingUploadedAttachmentIDs;
    // Notes whose attachments were placed inline once already.
    QSet<QString> m_migratedNoteIDs;
    OwnedTask m_detailLoad;
};
