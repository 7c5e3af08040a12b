#include "window/sidebar/SidebarListActions.h"

#include <QMimeData>

QMimeData* SidebarListActions::plainConversationDragData(const Conversation& conversation)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("kavo-thread:") + conversation.threadID);
    return data;
}

QMimeData* SidebarListActions::plainFolderDragData(const ConversationFolder& folder)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("kavo-folder:") + folder.id);
    return data;
}
