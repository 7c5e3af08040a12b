// The tab strip over the chat, the branch tabs of the modern layout and the main chat following
// the selected tab.
#include "window/ContentView.h"

#include "window/ConversationTabRows.h"

#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewTabRules.h"
#include "window/ReadyBootstrap.h"

#include <QMessageBox>
#include <QPointer>

void ContentView::buildTabRows()
{
    ConversationTabRows::Context rows;
    rows.tabs = m_tabs;
    rows.list = m_list;
    rows.branches = m_branches;
    rows.commands = m_tabCommands;
    rows.conditions = [this] {
        TabStripConditions conditions;
        conditions.backendReady = isBackendReadyWithBaseURL();
        conditions.chatWorkspace = workspaceMode() == MainWorkspaceMode::Chat;
        conditions.verticalTabStrip = UserDefaults::standard().boolValue(QLatin1String(verticalTabStripKey));
        conditions.modernLayout = isLayoutModern();
        return conditions;
    };
    const QPointer<ContentView> self(this);
    rows.newConversation = [self] {
        if (self)
            self->startCreateConversation();
    };
    m_tabRows = new ConversationTabRows(std::move(rows), this);
}

void ContentView::refreshTabStrips()
{
    if (!m_chatWorkspace)
        return;
    m_tabRows->refreshStrip(m_chatWorkspace, isLayoutModern());
    // With no tab open the chat's place stays empty.
    m_chatView->setVisible(!currentTabThreadID().isEmpty());
    m_tabRows->refreshBranchTabs();
}

void ContentView::followCurrentTab()
{
    const QString threadID = currentTabThreadID();
    m_chatView->setThreadID(threadID);
    m_bootstrap->attachChat(threadID);
}

// MARK: commands

// MARK: navigation

void ContentView::showNavigationAlert(const QString& title, const QString& message)
{
    if (navigationAlertPresenter) {
        navigationAlertPresenter(title, message);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}
