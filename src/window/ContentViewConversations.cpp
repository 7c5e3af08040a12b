// The parts that keep and change the window's conversations, and the creation of new ones.
#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PythonBackend.h"
#include "app/TrustSeverity.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/transcript/ChatView.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleFocusHold.h"
#include "window/ConversationNameSheets.h"
#include "window/ConversationTabCommands.h"
#include "window/InlineStatusLine.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/ReadyBootstrap.h"
#include "window/WindowDialogs.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

void ContentView::buildConversationParts()
{
    m_list = new ConversationListModel(m_appState, this);

    ConversationSelection::Context selection;
    selection.list = m_list;
    selection.sidebar = m_sidebarState;
    selection.appState = m_appState;
    selection.backgroundListener = m_bgThreadListener;
    selection.endpoint = m_endpoint;
    selection.opened = [this](const Conversation& conversation) { m_tabs->showConversation(conversation); };
    m_selection = new ConversationSelection(std::move(selection), this);

    ConversationTabs::Context tabs;
    tabs.list = m_list;
    tabs.selection = m_selection;
    tabs.endpoint = m_endpoint;
    tabs.followCurrentTab = [this] { followCurrentTab(); };
    m_tabs = new ConversationTabs(std::move(tabs), this);

    ConversationListLoader::Context loader;
    loader.list = m_list;
    loader.selection = m_selection;
    loader.tabs = m_tabs;
    loader.sidebar = m_sidebarState;
    loader.endpoint = m_endpoint;
    loader.emptyTrashInFlight = [this] { return m_trash->emptyTrashInFlight(); };
    loader.detachChat = [this] { m_bootstrap->detachChat(); };
    m_listLoader = new ConversationListLoader(std::move(loader), this);

    const ContentViewActionHooks hooks = actionHooks();

    ConversationListActions::Context actions;
    actions.list = m_list;
    actions.selection = m_selection;
    actions.sidebar = m_sidebarState;
    actions.endpoint = m_endpoint;
    actions.hooks = hooks;
    actions.reloadList = [this](CancelToken token) { return m_listLoader->reload(token); };
    actions.reportActionError = [this](const QString& message) { m_dialogs->reportConversationActionError(message); };
    actions.reportFolderError = [this](const QString& message) { m_dialogs->reportFolderError(message); };
    m_listActions = new ConversationListActions(std::move(actions), this);

    ConversationTrash::Context trash;
    trash.list = m_list;
    trash.selection = m_selection;
    trash.endpoint = m_endpoint;
    trash.hooks = hooks;
    trash.reloadList = [this] { m_listLoader->restart(); };
    trash.closeErased = [this](const QSet<QString>& erased) { closeErasedConversation(erased); };
    trash.emptying = [this](const QSet<QString>& erasing) { giveComposerTheKeys(erasing); };
    m_trash = new ConversationTrash(std::move(trash), this);

    ConversationBranchActions::Context branches;
    branches.list = m_list;
    branches.selection = m_selection;
    branches.tabs = m_tabs;
    branches.endpoint = m_endpoint;
    branches.hooks = hooks;
    branches.reportCreationError = [this](const QString& message) { m_dialogs->reportBranchCreationError(message); };
    branches.recentlyClosedChanged = [this] { refreshMenuCommandState(); };
    branches.alert = [this](const QString& title, const QString& message) { m_frame->showNavigationAlert(title, message); };
    m_branches = new ConversationBranchActions(std::move(branches), this);

    ConversationNavigator::Context navigator;
    navigator.list = m_list;
    navigator.selection = m_selection;
    navigator.tabs = m_tabs;
    navigator.endpoint = m_endpoint;
    navigator.alert = [this](const QString& title, const QString& message) { m_frame->showNavigationAlert(title, message); };
    navigator.launch = hooks.launch;
    navigator.scrollChatTo = [this](int messageIndex) { m_chatView->setScrollToMessageIndex(messageIndex); };
    m_navigator = new ConversationNavigator(std::move(navigator), this);

    ConversationNameSheets::Context sheets;
    sheets.hooks = hooks;
    sheets.connection = [this] { return connectionNow(m_endpoint.data()); };
    sheets.presentedDialog = [this] { return m_dialogs->presentedDialog(); };
    sheets.reportFolderError = [this](const QString& message) { m_dialogs->reportFolderError(message); };
    sheets.reportErrors = [this] { m_dialogs->reportErrorFields(); };
    sheets.applyRename = [this](const QString& threadID, const QString& title) {
        for (qsizetype i = 0; i < m_list->conversations().size(); ++i) {
            if (m_list->conversations().at(i).threadID == threadID) {
                QList<Conversation> renamedList = m_list->conversations();
                renamedList[i].title = title;
                m_list->setConversations(renamedList);
                m_selection->retitle(threadID, title);
                m_list->showInSidebar();
                break;
            }
        }
        m_tabs->retitleBranch(threadID, title);
    };
    sheets.applyCreatedFolder = [this](ConversationFolder folder) {
        m_list->placeFolderAtTop(folder);
        m_sidebarState->setSelectedFolderID(folder.id);
        QSet<QString> expanded = m_sidebarState->expandedFolderIDs();
        expanded.insert(folder.id);
        m_list->setExpandedFolderIDs(expanded);
        m_sidebarState->setExpandedFolderIDs(expanded);
        persistExpandedFolderIDs(expanded);
        m_list->showInSidebar();
        return m_listActions->persistFolderOrder();
    };
    sheets.reloadList = [this](CancelToken token) { return m_listLoader->reload(token); };
    m_nameSheets = new ConversationNameSheets(std::move(sheets), this);

    ConversationTabCommands::Context tabCommands;
    tabCommands.tabs = m_tabs;
    tabCommands.branches = m_branches;
    tabCommands.nameSheets = m_nameSheets;
    tabCommands.onboardingShown = [this] { return m_dialogs->showOnboarding(); };
    tabCommands.approvalPending = [this] { return m_shellPoller->hasPendingPrompt(); };
    tabCommands.lastAgentReplyIndex = [this] { return m_chatViewModel->lastAgentReplyMessageIndex(); };
    m_tabCommands = new ConversationTabCommands(std::move(tabCommands), this);
}

ContentViewActionHooks ContentView::actionHooks()
{
    ContentViewActionHooks hooks;
    hooks.dialogHost = this;
    hooks.presentDialog = [this](QWidget* dialog) { m_dialogs->present(dialog); };
    hooks.dismissDialog = [this](const QString& objectName) { m_dialogs->dismiss(objectName); };
    hooks.launch = [this](std::function<QCoro::Task<>(CancelToken)> body) { launchThreadTask(std::move(body)); };
    hooks.warn = [this](const QString& message) { m_frame->statusLine()->show(message, TrustSeverity::warn); };
    return hooks;
}

void ContentView::launchThreadTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_actionTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_actionTasks.emplace_back().start(std::move(body));
}

QCoro::Task<> ContentView::reloadConversations()
{
    try {
        QCoro::Task<> reloading = m_listLoader->reload(m_viewToken);
        co_await std::move(reloading);
    } catch (const TaskCancelled&) {
    }
}

// MARK: new conversations

QCoro::Task<> ContentView::createConversation()
{
    try {
        QCoro::Task<> creating = createConversationToWriteIn(m_viewToken);
        co_await std::move(creating);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::createConversationToWriteIn(CancelToken token)
{
    const std::optional<Conversation> before = m_selection->selectedConversation();
    // Keys typed while it is being made are meant for the new conversation.
    const QPointer<ChatComposerController> composer = m_chatView->composer();
    composer->carryTypedTextToNextConversation();
    const auto carryEnds = qScopeGuard([composer] {
        if (!composer)
            return;
        composer->syncKeptText();
        composer->stopCarryingTypedText();
    });
    QCoro::Task<> creating = m_listActions->createConversation(token);
    co_await std::move(creating);
    token.throwIfCancelled();
    const std::optional<Conversation>& made = m_selection->selectedConversation();
    if (!made || (before && before->threadID == made->threadID))
        co_return; // none was made
    // A new conversation is written in: the chat shows, its composer takes the keys (not the
    // button that made it, where a space or Return would make another).
    m_workspaces->setMode(MainWorkspaceMode::Chat);
    m_chatView->focusComposer();
    if (!m_newConversationHeard)
        m_newConversationHeard = new AccessibleAnnouncement(m_chatView);
    m_newConversationHeard->announce(made->title);
}

void ContentView::adoptDraftsOfReplacedConversations()
{
    // No list read (the reload failed): nothing tells which conversations are gone.
    if (m_list->conversations().isEmpty())
        return;
    QSet<QString> listed;
    for (const QList<Conversation>* conversations : {&m_list->conversations(), &m_list->trashed()}) {
        for (const Conversation& conversation : *conversations)
            listed.insert(conversation.threadID);
    }
    m_chatView->composer()->adoptKeptTextOfGone([listed](const QString& thread) { return !listed.contains(thread); });
}

bool ContentView::showsAnyOf(const QSet<QString>& threadIDs) const
{
    const std::optional<Conversation>& open = m_selection->selectedConversation();
    return (open && threadIDs.contains(open->threadID)) || threadIDs.contains(m_tabs->rootThreadID());
}

void ContentView::giveComposerTheKeys(const QSet<QString>& erasing)
{
    // Left on the list (the question's own), the keys would stand on the row of the conversation
    // shown next, where a Space does nothing. With none left to show, the list hands them to the
    // control that makes one.
    if (!showsAnyOf(erasing) || m_list->conversations().isEmpty() || !m_chatView->isVisible())
        return;
    AccessibleFocusHold::untilSettled();
    m_chatView->focusComposer();
}

void ContentView::closeErasedConversation(const QSet<QString>& erased)
{
    if (showsAnyOf(erased))
        showConversationInPlaceOfErased();
    // What was typed in an erased conversation and not sent goes to the one shown now (or next).
    m_chatView->composer()->adoptKeptTextOfGone([erased](const QString& thread) { return erased.contains(thread); });
}

void ContentView::showConversationInPlaceOfErased()
{
    // Left open, an erased conversation would take what is typed next and come back with it.
    const QList<Conversation>& listed = m_list->conversations();
    if (listed.isEmpty()) {
        m_bootstrap->detachChat();
        m_tabs->closeAll();
        m_selection->setSelectedConversation(std::nullopt);
        m_selection->setSelectedConversationIDs({});
        followCurrentTab();
        m_listLoader->restart();
        return;
    }
    const Conversation next = listed.first();
    m_selection->select(next);
    m_tabs->showConversation(next);
}

void ContentView::followCurrentTab()
{
    const QString threadID = currentTabThreadID();
    m_chatView->setThreadID(threadID);
    m_bootstrap->attachChat(threadID);
}

void ContentView::startCreateConversation()
{
    // A new one replaces a creation still on its way; the view's going cancels it.
    m_createTask.start([this](CancelToken token) { return createConversationToWriteIn(token); });
}

QCoro::Task<> ContentView::adoptConversation(Conversation conversation)
{
    try {
        m_viewToken.throwIfCancelled();
        m_workspaces->setMode(MainWorkspaceMode::Chat);
        m_list->placeAtTop(conversation);
        m_selection->select(conversation);
    } catch (const TaskCancelled&) {
    }
    co_return;
}

bool ContentView::showsUnusedConversation() const
{
    const QString shown = currentTabThreadID();
    if (shown.isEmpty() || !m_chatViewModel || m_chatViewModel->currentThreadID() != shown
        || m_chatViewModel->isTransitioning() || m_chatViewModel->isThinking())
        return false;
    const QList<ChatMessage>& messages = m_chatViewModel->messages();
    return std::none_of(messages.begin(), messages.end(), [](const ChatMessage& message) { return message.isUser(); });
}

QCoro::Task<> ContentView::sendServiceText(CancelToken token, QString text)
{
    m_workspaces->setMode(MainWorkspaceMode::Chat);
    // A conversation nothing was asked in yet takes the text itself, so hand-overs that were not
    // sent leave no row of empty conversations behind. What the chat holds counts once it has
    // moved to the shown conversation (the previous hand-over's, often).
    const QPointer<ChatViewModel> mainChat = m_chatViewModel;
    while (mainChat && mainChat->isTransitioning())
        co_await token.signal(mainChat.data(), &ChatViewModel::isTransitioningChanged);
    if (!showsUnusedConversation()) {
        QCoro::Task<> creating = m_listActions->createConversation(token);
        co_await std::move(creating);
    }
    // The draft lands even when no conversation could be made: in the one already shown.
    auto* chat = m_appState ? qobject_cast<ChatViewModel*>(m_appState->chatViewModel.data()) : nullptr;
    if (!chat)
        co_return;
    chat->setPendingDraftText(text);
    chat->setPendingDraftTick(chat->pendingDraftTick() + 1); // wraps at the maximum
}
