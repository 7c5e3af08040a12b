#include "app/KavoDocumentsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

// The desktop's setting, read again on every call (~/.config/user-dirs.dirs).
QString desktopKavoDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents + QStringLiteral("/Kavo"));
}

} // namespace

QString kavoDocumentsFolder()
{
    // Kept per home: the home itself only changes under tests, each of which has its own.
    static QMutex mutex;
    static QString readForHome;
    static QString folder;
    const QString home = QDir::homePath();
    QMutexLocker lock(&mutex);
    if (folder.isEmpty() || readForHome != home) {
        readForHome = home;
        folder = desktopKavoDocumentsFolder();
    }
    return folder;
}

QString kavoDocumentsParentFolder()
{
    return QFileInfo(kavoDocumentsFolder()).path();
}
