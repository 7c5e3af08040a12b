#include "support/TestFixtures.h"

#include <QDir>
#include <QJsonDocument>

#include <sys/stat.h>

QUrl writeTestFile(const QString& path, const QByteArray& contents, std::optional<QFile::Permissions> permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return QUrl();
    file.close();
    if (permissions && !file.setPermissions(*permissions))
        return QUrl();
    return QUrl::fromLocalFile(path);
}

int fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QString shotPath(const QString& name)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kavo-shots");
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

QJsonObject jsonObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
