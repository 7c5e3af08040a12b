#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ConversationBranchActions;
class ConversationNameSheets;
class ConversationTabs;

// The window's commands on its tabs: cycling and picking by number, renaming and closing the
// current one, reopening the last closed branch and duplicating the current tab as a branch at its
// last agent turn. None runs while onboarding is shown; picking by number and duplicating wait
// for a pending approval too.
class ConversationTabCommands : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        ConversationTabs* tabs = nullptr;
        ConversationBranchActions* branches = nullptr;
        ConversationNameSheets* nameSheets = nullptr;
        std::function<bool()> onboardingShown;
        std::function<bool()> approvalPending;
        // The newest agent reply of the main chat, as the backend numbers the messages.
        std::function<std::optional<int>()> lastAgentReplyIndex;
    };

    explicit ConversationTabCommands(Context context, QObject* parent = nullptr);

    void selectNextTab();
    void selectPreviousTab();
    void selectTabByIndex(int index);
    void reopenClosedTab();
    // Rename for a branch tab (the root tab is renamed from its row).
    void beginTabRename(const QString& threadID);
    void renameCurrentTab();
    // Asks to close the current tab when it is a branch.
    void closeCurrentTab();
    // Branches the current tab's conversation at its last agent turn into a new tab.
    void duplicateCurrentTab();

private:
    const Context m_context;
};
