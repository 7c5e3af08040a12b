#pragma once

#include "chat/transcript/BranchTabsCapsule.h"
#include "window/ContentViewTabRules.h"

#include <QList>
#include <QObject>

#include <functional>

class ConversationBranchActions;
class ConversationListModel;
class ConversationTabCommands;
class ConversationTabStrip;
class ConversationTabs;
class QWidget;

// The rows that show the open tabs: the classic layout's strip over the chat (a column with the
// vertical setting) and the modern layout's branch capsule, both following the tabs.
class ConversationTabRows : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        ConversationTabs* tabs = nullptr;
        ConversationListModel* list = nullptr;
        ConversationBranchActions* branches = nullptr;
        ConversationTabCommands* commands = nullptr;
        // The window's state the rows depend on, read each time; the open tab count is filled in here.
        std::function<TabStripConditions()> conditions;
        // The strip's "+" button.
        std::function<void()> newConversation;
    };

    explicit ConversationTabRows(Context context, QObject* parent = nullptr);

    bool showsHorizontalTabStrip() const;
    bool showsBranchTabs() const;
    QList<BranchTabsCapsule::Item> branchTabItems() const;
    ConversationTabStrip* tabStrip() const { return m_tabStrip; }
    // Unparented until the layout places it.
    BranchTabsCapsule* branchTabsCapsule() const { return m_branchTabs; }

    // Builds, turns or removes the strip at the top of the chat workspace for the layout in front,
    // and shows the tabs in it.
    void refreshStrip(QWidget* chatWorkspace, bool modernLayout);
    void refreshBranchTabs();

private:
    TabStripConditions conditions() const;
    QList<ConversationTab> conversationTabs() const;

    const Context m_context;
    ConversationTabStrip* m_tabStrip = nullptr;
    BranchTabsCapsule* m_branchTabs = nullptr;
};
