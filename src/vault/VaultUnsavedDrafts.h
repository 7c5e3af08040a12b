#pragma once

#include "app/PrivateFileWriter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the editor holds of a note: its title, body and tags.
struct VaultUnsavedDraft
{
    QString title;
    QString body;
    QStringList tags;

    bool operator==(const VaultUnsavedDraft&) const = default;
};

// Drafts of notes whose last edits the backend does not have: kept while their save is on its
// way, and on disk once a save failed (one private file per note under ~/.kavo/vault_unsaved),
// so leaving the note, or quitting, never loses them. A save that stored exactly the kept draft
// drops it. Files are written and removed by a PrivateFileWriter (a quit waits for them); drafts
// kept faster than they are written are written once, the newest. A copy that could not be
// written is named at a quit by the editor, which knows whether its save failed too.
class VaultUnsavedDrafts
{
public:
    // `folder` empty: ~/.kavo/vault_unsaved.
    explicit VaultUnsavedDrafts(QString folder = {});
    ~VaultUnsavedDrafts();
    VaultUnsavedDrafts(const VaultUnsavedDrafts&) = delete;
    VaultUnsavedDrafts& operator=(const VaultUnsavedDrafts&) = delete;

    static QString standardFolder();

    // The kept draft of the note, read from disk when this run has none.
    std::optional<VaultUnsavedDraft> find(const QString& noteID);
    // Kept for this run (a save of it is on its way).
    void keep(const QString& noteID, const VaultUnsavedDraft& draft);
    // Kept on disk too: its save failed.
    void keepOnDisk(const QString& noteID, const VaultUnsavedDraft& draft);
    // The backend stored `draft`: a kept draft equal to it goes.
    void saved(const QString& noteID, const VaultUnsavedDraft& draft);
    // The note's kept draft went into another note: it goes, from disk too.
    void discard(const QString& noteID);
    // Waits for the file writes handed to the thread (tests).
    void waitForFiles();
    // A file write or removal is handed to the thread and has not ended.
    bool isWritingFiles() const;
    // The last write of the note's draft to disk failed (a full disk): only this run holds it.
    bool fileWriteFailed(const QString& noteID) const;
    // The notes whose kept draft only this run holds: the last write of its copy failed.
    QStringList heldOnlyHere() const;
    // The draft this run keeps of the note, not looking on disk.
    std::optional<VaultUnsavedDraft> keptThisRun(const QString& noteID) const;

    static QByteArray encode(const VaultUnsavedDraft& draft);
    static std::optional<VaultUnsavedDraft> decode(const QByteArray& data);

private:
    QString filePath(const QString& noteID) const;

    QString m_folder;
    QHash<QString, VaultUnsavedDraft> m_drafts;
    // The notes whose draft is on disk (written or being written).
    QSet<QString> m_onDisk;
    // The notes whose file was read already: a file speaks only for an earlier run.
    QSet<QString> m_lookedUp;
    PrivateFileWriter m_files;
};
