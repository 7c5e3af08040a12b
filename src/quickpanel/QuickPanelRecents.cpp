#include "quickpanel/QuickPanelRecents.h"

#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>

namespace QuickPanelRecents {

QJsonObject Item::payload() const
{
    QJsonObject object{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}};
    if (lastOpened)
        object.insert(QStringLiteral("last_opened"), lastOpened->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    return object;
}

void noteUsed(const QList<QUrl>& urls)
{
    UserDefaults& defaults = UserDefaults::standard();
    QStringList paths = defaults.value(defaultsKey).toStringList();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            continue;
        const QString path = url.toLocalFile();
        paths.removeAll(path);
        paths.prepend(path);
    }
    while (paths.size() > kStoredLimit)
        paths.removeLast();
    defaults.setValue(defaultsKey, paths);
}

QList<Item> recentItems(int limit)
{
    QList<Item> items;
    for (const QString& path : UserDefaults::standard().value(defaultsKey).toStringList()) {
        if (items.size() >= limit)
            break;
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        Item item;
        item.path = path;
        item.name = info.fileName().isEmpty() ? path : info.fileName();
        if (info.exists()) {
            const QDateTime accessed = info.fileTime(QFileDevice::FileAccessTime);
            const QDateTime modified = info.lastModified();
            if (accessed.isValid())
                item.lastOpened = accessed;
            else if (modified.isValid())
                item.lastOpened = modified;
        }
        items.append(item);
    }
    return items;
}

} // namespace QuickPanelRecents
