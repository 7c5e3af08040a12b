#include "app/KavoDocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>

QString kavoDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents + QStringLiteral("/Kavo"));
}
