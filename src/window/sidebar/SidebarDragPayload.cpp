#include "window/sidebar/SidebarDragPayload.h"

QString SidebarDragPayload::threadText(const QString& threadID)
{
    return QLatin1String(kThreadPrefix) + threadID;
}

QString SidebarDragPayload::folderText(const QString& folderID)
{
    return QLatin1String(kFolderPrefix) + folderID;
}

std::optional<SidebarDragPayload> SidebarDragPayload::parse(const QString& text)
{
    SidebarDragPayload payload;
    QLatin1String prefix(kThreadPrefix);
    if (text.startsWith(prefix)) {
        payload.kind = Kind::thread;
    } else if (text.startsWith(QLatin1String(kFolderPrefix))) {
        payload.kind = Kind::folder;
        prefix = QLatin1String(kFolderPrefix);
    } else {
        return std::nullopt;
    }
    payload.id = text.mid(prefix.size()).trimmed();
    if (payload.id.isEmpty())
        return std::nullopt;
    return payload;
}
