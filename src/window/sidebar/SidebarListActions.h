#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"
#include "window/sidebar/SidebarDisplayRow.h"

#include <QSet>
#include <QString>
#include <Qt>

#include <functional>

class QMimeData;

// The conversation list's callbacks, one per user action; the main window decides what each
// does. An unset callback makes its action do nothing (a drop then is refused).
struct SidebarListActions
{
    std::function<void()> onNewConversation;
    std::function<void()> onNewFolder;
    // A click on a conversation row, with the click's keyboard modifiers (Ctrl adds, Shift ranges).
    std::function<void(const Conversation&, Qt::KeyboardModifiers)> onConversationTap;
    std::function<void(const Conversation&)> onTrashRowTap;
    std::function<void(const ConversationFolder&)> onRenameFolder;
    std::function<void(const ConversationFolder&)> onDeleteFolder;
    std::function<void(const QString& threadID)> onRenameSubmit;
    std::function<void(const Conversation&)> onPinToggle;
    std::function<void(const Conversation&)> onArchiveToggle;
    // The folder id is "" for Unfiled.
    std::function<void(const QString& threadID, const QString& folderID)> onMoveToFolder;
    std::function<void(const QString& threadID)> onShare;
    std::function<void(const QString& threadID)> onExportMarkdown;
    std::function<void(const QSet<QString>& threadIDs)> onMoveToTrash;
    std::function<void(const QString& threadID)> onRestoreFromTrash;
    std::function<void(const QString& threadID)> onEraseFromTrash;
    std::function<void()> onEmptyTrash;
    // Drops that started in this process; the result says whether the drop was taken.
    std::function<bool(const SidebarDisplayRow&, const QMimeData*)> onRowDrop;
    std::function<bool(const QMimeData*)> onContainerDrop;
    // The data a row's drag carries; the list owns nothing it returns once the drag has it.
    std::function<QMimeData*(const Conversation&)> conversationDragData = plainConversationDragData;
    std::function<QMimeData*(const ConversationFolder&)> folderDragData = plainFolderDragData;

    // "kavo-thread:" + thread id and "kavo-folder:" + folder id as plain text.
    static QMimeData* plainConversationDragData(const Conversation& conversation);
    static QMimeData* plainFolderDragData(const ConversationFolder& folder);
};
