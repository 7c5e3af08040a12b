#pragma once

#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"
#include "window/sidebar/SidebarListActions.h"
#include "window/sidebar/SidebarListItems.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;
class QVBoxLayout;
class AccessibleAnnouncement;
class SidebarConversationListCanvas;
class SidebarListState;
class SidebarNewConversationButton;

// The sidebar column of the chat workspace: the conversation list with open and closed folders,
// the Archived and Trash blocks, the controls that create a conversation or a folder, and the
// "Empty Trash?" confirmation. The main window passes its lists with setContent, its sidebar
// state as a SidebarListState it owns, and one callback per user action; the view decides only
// which rows appear, in which order and how they look (classic or modern).
class SidebarConversationListView : public QWidget
{
    Q_OBJECT
public:
    SidebarConversationListView(SidebarListState* state, QWidget* parent = nullptr);

    void setContent(const SidebarListContent& content);
    const SidebarListContent& content() const;
    void setActions(const SidebarListActions& actions);
    const SidebarListActions& actions() const { return m_actions; }
    SidebarListState* state() const { return m_state; }
    SidebarConversationListCanvas* list() const { return m_list; }

    // Row behaviour.
    // Selects the folder, empties the conversation selection, opens or closes it (animated) and
    // stores the open folders.
    void handleFolderTap(const ConversationFolder& folder);
    void toggleFolderExpansion(const ConversationFolder& folder);
    void startInlineRename(const Conversation& conversation);

    // The menus of a row; the caller owns what is returned.
    QMenu* conversationContextMenu(const Conversation& conversation, QWidget* parent);
    QMenu* folderContextMenu(const ConversationFolder& folder, QWidget* parent);
    QMenu* trashContextMenu(const Conversation& conversation, QWidget* parent);
    // The menu of a line of the list, or null for headers and the trash note.
    QMenu* contextMenuForItem(int itemIndex, QWidget* parent);
    // The Move to Trash of a line's menu, for a conversation of the main block or Archived.
    void moveItemToTrash(int itemIndex);

    // What Move to Trash acts on: the whole selection when the row is part of a selection of
    // several, else the row alone; and the item's label for it.
    static QSet<QString> trashTargetIDs(const QString& threadID, const QSet<QString>& selectedConversationIDs);
    static QString moveToTrashLabel(const QString& threadID, const QSet<QString>& selectedConversationIDs);
    // The folder open and close animation: linear 0.08 s under reduced motion or the stored
    // preference "calm", else the spring.
    static MotionAnimation folderToggleAnimation(bool reduceMotion, const QString& rawMotionPreference);

    // The open confirmation, while shown.
    QMessageBox* emptyTrashConfirmation() const;
    // What a screen reader is told once a trash row's Restore has put the conversation back.
    static QString restoredText(const QString& title);
    AccessibleAnnouncement* restoredHeard();

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
    void showEmptyTrashConfirmation();
    void emptyTrashConfirmationClosed(bool erase);

    SidebarListState* m_state;
    SidebarListActions m_actions;
    QVBoxLayout* m_stack = nullptr;
    QWidget* m_classicHeader = nullptr;
    QLabel* m_classicTitle = nullptr;
    QToolButton* m_createButton = nullptr;
    QWidget* m_modernTopSpacer = nullptr;
    SidebarConversationListCanvas* m_list = nullptr;
    QWidget* m_modernBottomBar = nullptr;
    QWidget* m_modernDivider = nullptr;
    SidebarNewConversationButton* m_newConversationButton = nullptr;
    QToolButton* m_newFolderButton = nullptr;
    QPointer<QMessageBox> m_confirmation;
    AccessibleAnnouncement* m_restoredHeard = nullptr;
};
