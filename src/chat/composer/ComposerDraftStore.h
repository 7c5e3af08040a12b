#pragma once

#include "app/PrivateFileWriter.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The unsent text of the composers (the main chat's, the quick panel's), kept in one private
// file (~/.kavo/composer_drafts.json, 0600) so that a quit or a crash of Kavo does not lose it;
// each composer's text is kept under the conversation it was typed in. Every change is handed to
// its PrivateFileWriter at once, which a quit waits for; a composer names its text that a failed
// write leaves only in memory. GUI thread only.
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
    // Where the file was copied because it was damaged when read (what could be read of it is
    // kept); empty when it read whole.
    const QString& keptAsidePath() const { return m_keptAsidePath; }

    // The text kept of `composer` in the conversation `threadID`; empty when none.
    QString text(const QString& composer, const QString& threadID) const;
    // The conversations `composer` has text kept for.
    QStringList threads(const QString& composer) const;
    // Keeps `text` of `composer` for `threadID`; empty text removes what was kept.
    void setText(const QString& composer, const QString& threadID, const QString& text);
    // The last write of the file failed (a full disk) and no newer one is on its way: the texts
    // are only in memory.
    bool lastWriteFailed() const;
    // Waits for the writes handed to the thread (tests).
    void waitForFiles();

private:
    void queueWrite();

    QString m_path;
    QString m_keptAsidePath;
    // Composer, then conversation, to text; made into JSON only on the writing thread, so a change
    // of a long text costs no copy of it here.
    QMap<QString, QMap<QString, QString>> m_drafts;
    PrivateFileWriter m_files;
};
