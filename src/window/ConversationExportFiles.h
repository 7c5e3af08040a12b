#pragma once

#include <QSet>
#include <QString>

// The folders this process made for exported conversations (drag-out and share). Each export
// gets a folder of its own inside the private temporary folder; every one still there is removed
// when the application quits. Only folders recorded here are ever removed.
class ConversationExportFiles
{
public:
    static ConversationExportFiles& shared();

    // A new, empty 0700 folder "kavo-export-<uuid>" in the private temporary folder, recorded
    // for removal; empty when none could be made.
    QString makeFolder();
    bool isOwned(const QString& folder) const;
    // Removes a recorded folder and what it holds; false when it was not ours or is gone.
    bool release(const QString& folder);
    void releaseAll();

private:
    QSet<QString> m_folders;
};
