#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

// The unsent text of the composers (the main chat's, the quick panel's), kept in one private
// file (~/.kavo/composer_drafts.json, 0600) so that a quit or a crash of Kavo does not lose it;
// each composer's text is kept under the conversation it was typed in. Every change is written
// at once on a thread of its own; changes made while a write runs are written together after it.
// GUI thread only, apart from the writing thread.
class ComposerDraftStore
{
public:
    static inline const QString mainComposerKey = QStringLiteral("main");
    static inline const QString quickPanelKey = QStringLiteral("quick");

    // Reads the file at `path` once.
    explicit ComposerDraftStore(QString path);
    ~ComposerDraftStore();
    ComposerDraftStore(const ComposerDraftStore&) = delete;
    ComposerDraftStore& operator=(const ComposerDraftStore&) = delete;

    // The application's store, at standardPath().
    static ComposerDraftStore& shared();
    static QString standardPath();
    // The file this store keeps (tests).
    const QString& path() const { return m_path; }

    // The text kept of `composer` in the conversation `threadID`; empty when none.
    QString text(const QString& composer, const QString& threadID) const;
    // The conversations `composer` has text kept for.
    QStringList threads(const QString& composer) const;
    // Keeps `text` of `composer` for `threadID`; empty text removes what was kept.
    void setText(const QString& composer, const QString& threadID, const QString& text);
    // A change is still on its way to the file.
    bool isWriting() const;
    // The last write of the file failed (a full disk): the texts are only in memory.
    bool lastWriteFailed() const;
    // Writes the file again after a failed write; nothing otherwise.
    void writeAgain();
    // Waits for the writes handed to the thread (tests).
    void waitForFiles();

private:
    void queueWrite();
    void writeQueued();

    QString m_path;
    QJsonObject m_drafts;
    mutable QMutex m_mutex;
    // Guarded by m_mutex: the latest contents not yet taken by the writing thread.
    QJsonObject m_unwritten;
    bool m_hasUnwritten = false;
    bool m_writing = false;
    bool m_writeFailed = false;
    QThreadPool m_files;
};
