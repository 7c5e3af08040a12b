#pragma once

#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarListState.h"

#include "SidebarFixtures.h"

#include <QMenu>
#include <QMimeData>
#include <QStringList>
#include <QTest>

#include <algorithm>

// A conversation list over a state of its own whose every callback writes one line to `calls`,
// as the main window would receive them.
class SidebarListHarness
{
public:
    SidebarListHarness() : view(&state)
    {
        SidebarListActions actions;
        actions.onNewConversation = [this] { calls << QStringLiteral("new conversation"); };
        actions.onNewFolder = [this] { calls << QStringLiteral("new folder"); };
        actions.onConversationTap = [this](const Conversation& c, Qt::KeyboardModifiers modifiers) {
            calls << QStringLiteral("tap ") + c.threadID + (modifiers.testFlag(Qt::ControlModifier) ? QStringLiteral(" ctrl") : QString())
                         + (modifiers.testFlag(Qt::ShiftModifier) ? QStringLiteral(" shift") : QString());
        };
        actions.onTrashRowTap = [this](const Conversation& c) { calls << QStringLiteral("trash tap ") + c.threadID; };
        actions.onRenameFolder = [this](const ConversationFolder& f) { calls << QStringLiteral("rename folder ") + f.id; };
        actions.onDeleteFolder = [this](const ConversationFolder& f) { calls << QStringLiteral("delete folder ") + f.id; };
        actions.onRenameSubmit = [this](const QString& id) { calls << QStringLiteral("rename submit ") + id; };
        actions.onPinToggle = [this](const Conversation& c) { calls << QStringLiteral("pin toggle ") + c.threadID; };
        actions.onArchiveToggle = [this](const Conversation& c) { calls << QStringLiteral("archive toggle ") + c.threadID; };
        actions.onMoveToFolder = [this](const QString& id, const QString& folder) {
            calls << QStringLiteral("move ") + id + QStringLiteral(" to [") + folder + QLatin1Char(']');
        };
        actions.onShare = [this](const QString& id) { calls << QStringLiteral("share ") + id; };
        actions.onExportMarkdown = [this](const QString& id) { calls << QStringLiteral("export ") + id; };
        actions.onMoveToTrash = [this](const QSet<QString>& ids) {
            QStringList sorted(ids.cbegin(), ids.cend());
            sorted.sort();
            calls << QStringLiteral("trash ") + sorted.join(QLatin1Char(','));
        };
        actions.onRestoreFromTrash = [this](const QString& id) { calls << QStringLiteral("restore ") + id; };
        actions.onEraseFromTrash = [this](const QString& id) { calls << QStringLiteral("erase ") + id; };
        actions.onEmptyTrash = [this] { calls << QStringLiteral("empty trash"); };
        actions.onRowDrop = [this](const SidebarDisplayRow& row, const QMimeData* data) {
            calls << QStringLiteral("row drop ") + row.id() + QLatin1Char(' ') + data->text();
            return true;
        };
        actions.onContainerDrop = [this](const QMimeData* data) {
            calls << QStringLiteral("container drop ") + data->text();
            return true;
        };
        view.setActions(actions);
    }

    // The worked example with two trashed conversations and t1 in the mentioned set.
    static SidebarListContent exampleContent()
    {
        SidebarListContent content;
        content.conversations = exampleSidebarConversations();
        content.conversations[0].pinned = true;
        content.folders = exampleSidebarFolders();
        content.sidebarOrder = exampleSidebarOrder();
        content.trashedConversations = {sidebarConversation("old1"), sidebarConversation("old2")};
        content.mentionedThreadIDs = {"t1"};
        return content;
    }

    SidebarConversationListCanvas* list() const { return view.list(); }
    int item(const QString& key) const { return list()->indexOfItemKey(key); }
    QPoint centre(const QString& key) const { return list()->itemRect(item(key)).center(); }
    void click(const QString& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, centre(key));
    }

    SidebarListState state;
    SidebarConversationListView view;
    QStringList calls;
};

// The visible texts of a menu's entries, "-" for a separator.
inline QStringList sidebarMenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

inline QAction* sidebarMenuAction(const QMenu* menu, const QString& text)
{
    const QList<QAction*> actions = menu->actions();
    const auto found = std::find_if(actions.cbegin(), actions.cend(), [&text](QAction* a) { return a->text() == text; });
    return found == actions.cend() ? nullptr : *found;
}
