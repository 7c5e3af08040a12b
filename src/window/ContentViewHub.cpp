#include "window/ContentView.h"

#include "window/ConversationTabCommands.h"

#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"
#include "window/MainChatInfluence.h"
#include "window/ResultsRouter.h"
#include "window/WindowDialogs.h"
#include "window/WindowLifecycle.h"

#include "app/AppState.h"
#include "chat/engine/ChatViewModel.h"
#include "memory/MemoryInspectorViewModel.h"

#include <QJsonObject>
#include <QPointer>

// MARK: state-hub actions

void ContentView::installStateHubActions()
{
    if (!m_appState)
        return;
    AppState* hub = m_appState.data();
    QPointer<ContentView> self(this);
    hub->onCreateConversation = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->createConversation();
    };
    hub->onLoadConversations = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reloadConversations();
    };
    hub->onNewTab = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->createConversation(); // a new tab is a new conversation
    };
    hub->onRenameTab = [self] {
        if (self)
            self->m_tabCommands->renameCurrentTab();
    };
    hub->onCloseTab = [self] {
        if (self)
            self->m_tabCommands->closeCurrentTab();
    };
    hub->onSearchAll = [self] {
        if (self)
            self->m_dialogs->setShowSearchAll(true);
    };
    hub->onToggleVaultFind = [self] {
        if (self)
            self->toggleVaultFind();
    };
    hub->workspaceModeIsVault = workspaceMode() == MainWorkspaceMode::Vault;
    hub->workspaceModeIsKnowledge = workspaceMode() == MainWorkspaceMode::Knowledge;
    hub->onKnowledgeAddDocuments = [self] {
        if (self)
            self->knowledgeAddDocuments();
    };
    hub->onKnowledgeAddFromWeb = [self] {
        if (self)
            self->knowledgeAddFromWeb();
    };
    hub->onKnowledgeNewFolder = [self] {
        if (self)
            self->knowledgeNewFolder();
    };
    hub->onServiceSendText = [self](const QString& text) {
        if (self)
            self->m_createTask.start([self, text](CancelToken token) -> QCoro::Task<> {
                if (self)
                    co_await self->sendServiceText(token, text);
            });
    };
    hub->onOpenConversation = [self](const Conversation& conversation) -> QCoro::Task<> {
        if (self)
            co_await self->adoptConversation(conversation);
    };
    hub->onToggleActivityPane = [self] {
        if (self)
            self->togglePane(RightPane::activity);
    };
    hub->onToggleMemoryInspectorPane = [self] {
        if (self && MainChatInfluence::showsTurnInspector())
            self->togglePane(RightPane::memory);
    };
    hub->onSplitScreen = [self] {
        if (self)
            self->balanceChatAndInspector();
    };
    hub->onSelectWorkspaceMode = [self](MainWorkspaceMode mode) {
        if (self)
            self->setWorkspaceMode(mode);
    };
    hub->onOpenKnowledgeLibrary = [self](const std::optional<QVariantMap>& userInfo) {
        if (self)
            self->handleKnowledgeOpenRequest(userInfo);
    };
    m_results->installChatResultsHandlers();
    hub->onResultsDeliverable = [self](const DisplayWindowItem& item, const QString& threadID,
                                       const ResultsDeliverableContext& context) {
        if (self)
            self->m_results->routeDisplayItem(item, threadID, context.userInitiated, std::nullopt);
    };
    m_results->drainPendingResultsDeliverable();
    hub->onSelectNextTab = [self] {
        if (self)
            self->m_tabCommands->selectNextTab();
    };
    hub->onSelectPreviousTab = [self] {
        if (self)
            self->m_tabCommands->selectPreviousTab();
    };
    hub->onShowCommandPalette = [self] {
        if (self)
            self->m_dialogs->showCommandPaletteCommand();
    };
    hub->onShowShortcutCheatSheet = [self] {
        if (self)
            self->m_dialogs->setShowShortcutCheatSheet(true);
    };
    hub->onShowAboutKavo = [self] {
        if (self)
            self->m_dialogs->showAboutCommand();
    };
    hub->onShowLegalDocument = [self](BundledLegalDocuments::Document document) {
        if (self)
            self->m_dialogs->showLegalDocumentCommand(document);
    };
    hub->onSelectTabByIndex = [self](int index) {
        if (self)
            self->m_tabCommands->selectTabByIndex(index);
    };
    hub->onReopenClosedTab = [self] {
        if (self)
            self->m_tabCommands->reopenClosedTab();
    };
    hub->onDuplicateTab = [self] {
        if (self)
            self->m_tabCommands->duplicateCurrentTab();
    };
    // The model-server retry, approval choices and the welcome tour.
    m_lifecycle->installStateHubActions();
}

// MARK: memory inspector hooks

void ContentView::restoreVaultInjectedNotes()
{
    const QList<VaultInjectedNote> notes = m_memoryInspector->lastVaultInjectedNotes();
    if (notes.isEmpty())
        return;
    m_chatViewModel->attachVaultInjectedNotes(notes);
}

void ContentView::checkMemoryPane()
{
    if (!MainChatInfluence::showsTurnInspector() && m_rightPane == RightPane::memory)
        setRightPane(RightPane::activity);
}

void ContentView::seedMemoryAtlasHighlights()
{
    if (!m_appState || !m_appState->memoryAtlasHighlightPaths().isEmpty())
        return; // an explicit highlight wins
    QString thread = currentTabThreadID();
    if (thread.isEmpty())
        thread = m_chatViewModel->currentThreadID();
    if (thread.isEmpty())
        return;
    const std::optional<MemoryTurnSummary> summary = m_memoryInspector->memorySummary(thread);
    if (!summary)
        return;
    const QStringList paths = summary->referencedMemoryPaths();
    if (paths.isEmpty())
        return;
    m_appState->setMemoryAtlasHighlightPaths(paths);
    if (m_appState->memoryAtlasPendingSelection())
        return;
    if (const std::optional<QString> tag = memoryAtlasTagForPath(paths.first()))
        m_appState->setMemoryAtlasPendingSelection(*tag);
}
