#include "window/ContentView.h"
#include "window/MainWindowFrame.h"

#include "window/ConversationTabCommands.h"

#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"
#include "window/MainChatInfluence.h"
#include "window/MainWorkspaces.h"
#include "window/ResultsRouter.h"
#include "window/WindowDialogs.h"
#include "window/WindowLifecycle.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/engine/ChatViewModel.h"

#include <QJsonObject>
#include <QPointer>

// MARK: state-hub actions

void ContentView::installStateHubActions()
{
    if (!m_appState)
        return;
    AppState* hub = m_appState.data();
    QPointer<ContentView> self(this);
    hub->commands()->onCreateConversation = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->createConversation();
    };
    hub->commands()->onLoadConversations = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reloadConversations();
    };
    hub->commands()->onNewTab = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->createConversation(); // a new tab is a new conversation
    };
    hub->commands()->onRenameTab = [self] {
        if (self)
            self->m_tabCommands->renameCurrentTab();
    };
    hub->commands()->onCloseTab = [self] {
        if (self)
            self->m_tabCommands->closeCurrentTab();
    };
    hub->commands()->onSearchAll = [self] {
        if (self)
            self->m_dialogs->setShowSearchAll(true);
    };
    // The workspace switch, the open-in-Knowledge request and the vault and knowledge commands.
    m_workspaces->installHubCommands(*hub);
    hub->commands()->onServiceSendText = [self](const QString& text) {
        if (self)
            self->m_createTask.start([self, text](CancelToken token) -> QCoro::Task<> {
                if (self)
                    co_await self->sendServiceText(token, text);
            });
    };
    hub->commands()->onOpenConversation = [self](const Conversation& conversation) -> QCoro::Task<> {
        if (self)
            co_await self->adoptConversation(conversation);
    };
    hub->commands()->onToggleActivityPane = [self] {
        if (self)
            self->m_frame->togglePane(RightPane::activity);
    };
    hub->commands()->onToggleMemoryInspectorPane = [self] {
        if (self && MainChatInfluence::showsTurnInspector())
            self->m_frame->togglePane(RightPane::memory);
    };
    hub->commands()->onSplitScreen = [self] {
        if (self)
            self->m_frame->balanceChatAndInspector();
    };
    m_results->installChatResultsHandlers();
    hub->commands()->onResultsDeliverable = [self](const DisplayWindowItem& item, const QString& threadID,
                                       const ResultsDeliverableContext& context) {
        if (self)
            self->m_results->routeDisplayItem(item, threadID, context.userInitiated, std::nullopt);
    };
    m_results->drainPendingResultsDeliverable();
    hub->commands()->onSelectNextTab = [self] {
        if (self)
            self->m_tabCommands->selectNextTab();
    };
    hub->commands()->onSelectPreviousTab = [self] {
        if (self)
            self->m_tabCommands->selectPreviousTab();
    };
    hub->commands()->onShowCommandPalette = [self] {
        if (self)
            self->m_dialogs->showCommandPaletteCommand();
    };
    hub->commands()->onShowShortcutCheatSheet = [self] {
        if (self)
            self->m_dialogs->setShowShortcutCheatSheet(true);
    };
    hub->commands()->onShowAboutKavo = [self] {
        if (self)
            self->m_dialogs->showAboutCommand();
    };
    hub->commands()->onShowLegalDocument = [self](BundledLegalDocuments::Document document) {
        if (self)
            self->m_dialogs->showLegalDocumentCommand(document);
    };
    hub->commands()->onSelectTabByIndex = [self](int index) {
        if (self)
            self->m_tabCommands->selectTabByIndex(index);
    };
    hub->commands()->onReopenClosedTab = [self] {
        if (self)
            self->m_tabCommands->reopenClosedTab();
    };
    hub->commands()->onDuplicateTab = [self] {
        if (self)
            self->m_tabCommands->duplicateCurrentTab();
    };
    // The model-server retry, approval choices and the welcome tour.
    m_lifecycle->installStateHubActions();
}
