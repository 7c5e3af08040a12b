#include "platform/DamagedPrivateFile.h"

#include "platform/AtomicPrivateFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString unreadableCopyPath(const QString& path)
{
    // The user is told this name: the local time as a person reads it, sorting as names do.
    const QString base = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString candidate = base;
    for (int number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = base + QLatin1Char('-') + QString::number(number);
    return candidate;
}

PrivateJsonRead readPrivateJsonFile(const QString& path)
{
    PrivateJsonRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
    if (opened && error.error == QJsonParseError::NoError) {
        read.document = whole;
        return read;
    }
    const QString aside = unreadableCopyPath(path);
    if (opened && writePrivateFileAtomically(aside, bytes))
        read.keptAsidePath = aside;
    else
        read.copyFailed = true;
    // Invalid UTF-8 is the common damage: the rest of the file still reads.
    const QJsonDocument repaired = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        read.document = repaired;
    return read;
}
