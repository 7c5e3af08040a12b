#pragma once

#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultNoteAttachmentInfo.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <list>
#include <optional>

class VaultEditorNoteDetails;
class VaultEditorSaving;
class VaultWorkspaceSession;

// The vault editor's attachment work: a file uploaded to the note it was started for (its
// reference placed in the open note's text, or stored into the note the user left meanwhile),
// an attachment removed from the strip, and an attachment's preview. Uploads and removals run
// to their end side by side. The editor column owns it beside its saving and note details.
class VaultEditorAttachments
{
public:
    // What the attachment work reads from the editor and hands back to it.
    struct Editor
    {
        // The note the editor shows.
        std::function<std::optional<ProactiveInboxItem>()> selectedNote;
        // A reference to an uploaded attachment goes at the end of the open note's text.
        std::function<void(const QString& reference)> appendToBody;
    };

    struct Inputs
    {
        QPointer<VaultWorkspaceSession> session;
        BackendEndpointRef backend;
        // Reloads the notes of a project (an attachment added or removed).
        std::function<void(const QString& projectID)> onLoad;
    };

    VaultEditorAttachments(Editor editor, VaultEditorSaving& saving, VaultEditorNoteDetails& details);
    ~VaultEditorAttachments();
    VaultEditorAttachments(const VaultEditorAttachments&) = delete;
    VaultEditorAttachments& operator=(const VaultEditorAttachments&) = delete;

    void setInputs(Inputs inputs) { m_inputs = std::move(inputs); }

    // Uploads the file as an attachment of `note`, once its details are loaded.
    void upload(const QUrl& fileURL, const ProactiveInboxItem& note);
    // Removes the attachment from the backend, then reloads the notes.
    void remove(const VaultNoteAttachmentInfo& attachment);
    void preview(const VaultNoteAttachmentInfo& attachment);
    // Stores `reference` at the end of the note's stored text (an upload the rich text view
    // made for a note the user left meanwhile).
    void placeInStoredNote(const ProactiveInboxItem& note, const QString& reference);

private:
    void startTask(std::function<QCoro::Task<>(CancelToken)> body);
    QCoro::Task<> runUpload(CancelToken token, QUrl fileURL, ProactiveInboxItem note);
    void reportUploadBlocked(const ProactiveInboxItem& note);

    Editor m_editor;
    VaultEditorSaving& m_saving;
    VaultEditorNoteDetails& m_details;
    Inputs m_inputs;
    std::list<OwnedTask> m_tasks;
};
