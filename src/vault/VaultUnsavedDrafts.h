#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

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
// drops it. Files are written and removed in order on a thread of their own; drafts kept faster
// than they are written are written once, the newest.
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

    static QByteArray encode(const VaultUnsavedDraft& draft);
    static std::optional<VaultUnsavedDraft> decode(const QByteArray& data);

private:
    QString filePath(const QString& noteID) const;
    void forgetFailedFile(const QString& path);

    QString m_folder;
    QHash<QString, VaultUnsavedDraft> m_drafts;
    // Guarded by m_writesMutex: the newest draft waiting for its file, by path. A write handed to
    // the thread before a newer one for the same file has nothing left to write.
    struct PendingFile
    {
        quint64 serial = 0;
        VaultUnsavedDraft draft;
    };
    mutable QMutex m_writesMutex;
    QHash<QString, PendingFile> m_pendingFiles;
    quint64 m_writeSerial = 0;
    // Guarded by m_writesMutex: the files whose last write failed, and the jobs not yet ended.
    QSet<QString> m_failedFiles;
    int m_runningJobs = 0;
    // The notes whose draft is on disk (written or being written).
    QSet<QString> m_onDisk;
    // The notes whose file was read already: a file speaks only for an earlier run.
    QSet<QString> m_lookedUp;
    QThreadPool m_files;
};
