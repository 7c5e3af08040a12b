#include "window/ConversationTabRows.h"

#include "window/ConversationBranchActions.h"
#include "window/ConversationListModel.h"
#include "window/ConversationTabCommands.h"
#include "window/ConversationTabStrip.h"
#include "window/ConversationTabs.h"
#include "window/NewConversationButton.h"

#include <QBoxLayout>
#include <QWidget>

ConversationTabRows::ConversationTabRows(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    m_branchTabs = new BranchTabsCapsule;
    m_branchTabs->setObjectName(QStringLiteral("branchTabsCapsule"));
    m_branchTabs->onSelect = [this](const QString& threadID) { m_context.tabs->selectBranchTab(threadID); };
    m_branchTabs->onClose = [this](const QString& threadID) { m_context.branches->setBranchToClose(threadID); };
    m_branchTabs->onNewBranch = [this] { m_context.commands->duplicateCurrentTab(); };
}

TabStripConditions ConversationTabRows::conditions() const
{
    TabStripConditions conditions = m_context.conditions();
    conditions.openTabCount = int(m_context.tabs->threadIDs().size());
    return conditions;
}

QList<ConversationTab> ConversationTabRows::conversationTabs() const
{
    const ConversationTabs& tabs = *m_context.tabs;
    return conversationTabsFor(tabs.threadIDs(), tabs.selectedIndex(), m_context.list->conversations(),
                               m_context.list->trashed(), tabs.branchMetadata());
}

bool ConversationTabRows::showsHorizontalTabStrip() const
{
    return ::showsHorizontalTabStrip(conditions());
}

bool ConversationTabRows::showsBranchTabs() const
{
    return ::showsBranchTabs(conditions());
}

QList<BranchTabsCapsule::Item> ConversationTabRows::branchTabItems() const
{
    return branchTabItemsFor(conditions(), conversationTabs());
}

void ConversationTabRows::refreshStrip(QWidget* chatWorkspace, bool modernLayout)
{
    // Row in the classic layout, column with the vertical setting there; none in the modern one.
    const bool wantsStrip = !modernLayout;
    const Qt::Orientation orientation = conditions().verticalTabStrip ? Qt::Vertical : Qt::Horizontal;
    if (m_tabStrip && (!wantsStrip || m_tabStrip->orientation() != orientation)) {
        delete m_tabStrip;
        m_tabStrip = nullptr;
    }
    auto* stack = static_cast<QBoxLayout*>(chatWorkspace->layout());
    if (wantsStrip && !m_tabStrip) {
        auto* button = new NewConversationButton(m_context.newConversation);
        m_tabStrip = new ConversationTabStrip(orientation, button, chatWorkspace);
        m_tabStrip->onPick = [this](int index) { m_context.tabs->pickTab(index); };
        m_tabStrip->onClose = [this](const QString& threadID) { m_context.branches->setBranchToClose(threadID); };
        m_tabStrip->onRename = [this](const QString& threadID) { m_context.commands->beginTabRename(threadID); };
        stack->setDirection(orientation == Qt::Vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        stack->insertWidget(0, m_tabStrip);
    }
    if (m_tabStrip)
        m_tabStrip->setTabs(conversationTabs());
}

void ConversationTabRows::refreshBranchTabs()
{
    m_branchTabs->setItems(branchTabItems());
    // The canvas reads the capsule's size through its panel's layout, which keeps the size it
    // last saw until told: tell it now, so placing the window again gives the tabs their room.
    m_branchTabs->updateGeometry();
}
