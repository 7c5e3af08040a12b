#include "knowledge/KnowledgeDefaultApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The first desktop id listed for `mimeType` in one mimeapps.list or defaults.list file.
QString knowledgeDesktopIdIn(const QString& listPath, const QString& mimeType)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inDefaults = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inDefaults = line == u"[Default Applications]";
            continue;
        }
        if (!inDefaults || !line.startsWith(mimeType + u'='))
            continue;
        for (const QString& id : line.mid(mimeType.size() + 1).split(u';', Qt::SkipEmptyParts)) {
            if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id.trimmed()).isEmpty())
                return id.trimmed();
        }
    }
    return {};
}

QString knowledgeDesktopEntryName(const QString& desktopId)
{
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Name=")))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

namespace KnowledgeDefaultApplication {

QString nameForFile(const QString& path)
{
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
        lists.append(folder + QStringLiteral("/defaults.list"));
    }
    for (const QString& list : lists) {
        const QString id = knowledgeDesktopIdIn(list, mimeType);
        if (!id.isEmpty())
            return knowledgeDesktopEntryName(id);
    }
    return {};
}

QString openTitle(const QString& path)
{
    const QString name = nameForFile(path);
    if (name.isEmpty())
        return QCoreApplication::translate("KnowledgeOriginal", "Open");
    return QCoreApplication::translate("KnowledgeOriginal", "Open in %1").arg(name);
}

} // namespace KnowledgeDefaultApplication
