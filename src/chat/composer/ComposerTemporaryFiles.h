#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// The temporary files this process wrote for the composer (pasted and dropped images). A file is
// deleted only when it is in this record and lies in the private temporary folder, never because
// its name looks like one of ours. What is left is removed when the application quits.
class ComposerTemporaryFiles
{
public:
    static ComposerTemporaryFiles& shared();

    void record(const QString& path);
    bool isOwned(const QString& path) const;
    // Deletes the file when this process wrote it; true when it was deleted.
    bool release(const QUrl& fileURL);
    void releaseAll();

private:
    static QString key(const QString& path);

    QSet<QString> m_paths;
};
