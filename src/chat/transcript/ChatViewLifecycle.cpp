// The chat screen's lifecycle: what it installs when it appears and removes when it goes, the
// observers it registers, its keyboard shortcuts and the handlers that follow its view model.

#include "chat/transcript/ChatView.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerAuraModifier.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatActivityRow.h"
#include "chat/transcript/ChatEmptyState.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatHintRotation.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "chat/transcript/ChatViewReactions.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "design/ThemeLookup.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {
KAVO_LOGGING_CATEGORY(lcChatView, "ChatView")
const QString kShowToolBubblesKey = QStringLiteral("kavo_show_tool_bubbles_in_chat");
}

void ChatView::buildShortcuts()
{
    // The application's find command (Ctrl+F here) reaches the screen through this shortcut and
    // through the commands' onToggleSearch.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("ChatFindShortcut"));
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &ChatView::toggleFindBar);

    // Interrupts the hands-free session's speech and reply; nothing without a session.
    auto* interrupt = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    interrupt->setContext(Qt::WidgetWithChildrenShortcut);
    connect(interrupt, &QShortcut::activated, this, &ChatView::interruptDuplexFromShortcut);
}

void ChatView::setFindShortcutEnabled(bool enabled)
{
    if (auto* find = findChild<QShortcut*>(QStringLiteral("ChatFindShortcut"), Qt::FindDirectChildrenOnly))
        find->setEnabled(enabled);
}

void ChatView::connectChangeHandlers()
{
    ChatViewModel* model = m_viewModel;

    UserDefaults::standard().observe(kShowToolBubblesKey, this, [this] {
        if (m_viewModel)
            m_viewModel->setShowToolBubblesInChat(UserDefaults::standard().boolValue(kShowToolBubblesKey, true));
    });
    connect(model, &ChatViewModel::conversationsChangedChanged, this, &ChatView::conversationsChangedFlag);

    // Composer state mirrored where others read it.
    connect(m_composer, &ChatComposerController::inputTextChanged, this, [this] {
        if (m_appState)
            m_appState->hasNonEmptyDraft = !m_composer->inputText().trimmed().isEmpty();
    });
    connect(m_composer, &ChatComposerController::attachmentsChanged, this, [this] {
        if (m_appState)
            m_appState->hasPendingAttachments = !m_composer->attachments().isEmpty();
    });
    connect(m_composer, &ChatComposerController::sendInFlightChanged, this,
            [this] { m_stripController->setSendInFlight(m_composer->sendInFlight()); });
    connect(m_composer, &ChatComposerController::voiceErrorChanged, this,
            [this] { m_stripController->setVoiceError(m_composer->voiceError()); });
    connect(m_stripController, &ChatStripController::voiceErrorChanged, this, [this] {
        if (m_composer->voiceError() != m_stripController->voiceError())
            m_composer->setVoiceError(m_stripController->voiceError());
    });
    connect(m_composer, &ChatComposerController::composerAuraStateChanged, this, [this] {
        if (m_aura)
            m_aura->setState(m_composer->composerAuraState());
    });

    // The preference probe drives the cover and the composer's send path.
    connect(m_probe, &ChatViewPreferenceProbe::llmConfiguredChanged, this, [this] {
        m_composer->setLlmConfigured(m_probe->llmConfigured());
        updateOverlay();
    });
    connect(m_probe, &ChatViewPreferenceProbe::exoImageAttachmentsBlockedReasonChanged, this,
            [this] { m_composer->setImageAttachmentsBlockedReason(m_probe->exoImageAttachmentsBlockedReason()); });
    // A model connected in the settings meanwhile lifts the cover without the view appearing again:
    // asked when the engine changes, and when the user comes back to this window.
    Notifications::addObserver(KavoNotification::activeModelChanged, this, [this](const Notification&) {
        if (m_appeared)
            m_probe->probeLLMConfiguration();
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (m_appeared && focused && window() && focused == window()->windowHandle() && m_probe->showsNoModelOverlay())
            m_probe->probeLLMConfiguration();
    });

    // The view model moving to another conversation resets the composer.
    for (auto signal : {&ChatViewModel::isTransitioningChanged, &ChatViewModel::messagesChanged,
                        &ChatViewModel::connectionStateChanged, &ChatViewModel::sendButtonStateChanged})
        connect(model, signal, this, &ChatView::checkCurrentThread);

    // Hero layout or transcript.
    connect(model, &ChatViewModel::messagesChanged, this, &ChatView::updateMainArea);
    connect(model, &ChatViewModel::isEditingChanged, this, &ChatView::updateMainArea);

    // Find bar.
    ChatFindController* find = m_list->find();
    connect(find, &ChatFindController::isSearchingChanged, this, &ChatView::updateFindBar);
    m_findBar->setVisible(find->isSearching());

    // Starter hints move on when the empty state comes back for another conversation.
    connect(m_list, &ChatMessageList::rotateChatHintsRequested, this, &ChatView::advanceChatHints);
    // Keys on a reply's button as a conversation switch takes its row: the message field, for what is typed next.
    connect(m_list, &ChatMessageList::keysLeftWithTheirRows, m_composer, &ChatComposerController::requestInputFocus);
    UserDefaults::standard().observe(ChatHintRotation::generationKey, this,
                                     [this] {
                                         if (m_emptyState)
                                             m_emptyState->setGeneration(ChatHintRotation::storedGeneration());
                                     });

    // A reply starting chases the live tail.
    auto* reactions = new ChatViewReactions(model, this);
    QPointer<ChatMessageList> list = m_list;
    reactions->chaseLiveTail = [list](bool force, bool animated) {
        if (list)
            list->tailPinning()->scrollToTail(force, animated);
    };
    connect(m_list->tailPinning(), &ChatTailPinning::composerFocusRequested, m_composer,
            &ChatComposerController::requestInputFocus);

    connect(m_list, &ChatMessageList::scrollToMessageIndexChanged, this, &ChatView::scrollToMessageIndexChanged);

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        if (m_aura)
            m_aura->setTheme(theme);
        updateBackground();
    });
}

void ChatView::handleAppear()
{
    m_appeared = true;
    ChatViewModel* model = m_viewModel;
    if (model) {
        model->setShowToolBubblesInChat(UserDefaults::standard().boolValue(kShowToolBubblesKey, true));
        QPointer<ChatView> self(this);
        model->onMeshFileTransferRequest = [self] {
            if (self && self->onMeshFileTransferRequest)
                self->onMeshFileTransferRequest();
        };
        model->onDuplexAgentStreamEvent = [self](const QVariantMap& event) {
            if (self)
                self->forwardDuplexAgentEvent(event);
        };
    }
    m_probe->probeLLMConfiguration();

    if (m_appState) {
        QPointer<ChatView> self(this);
        m_appState->chatViewModel = model;
        m_appState->commands()->onToggleSearch = [self] {
            if (self)
                self->toggleFindBar();
        };
        m_appState->commands()->onToggleVoice = [self] {
            if (self)
                self->m_composer->toggleDuplex();
        };
    }

    if (!m_resignActiveObserver) {
        m_resignActiveObserver = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                         [this](Qt::ApplicationState state) {
                                             if (state != Qt::ApplicationActive)
                                                 QTimer::singleShot(0, this, &ChatView::stopVoiceInput);
                                         });
    }
    if (!m_grantRetryObserver) {
        m_grantRetryObserver = Notifications::addObserver(
            KavoNotification::grantedFolderAccess, this, [this](const Notification& notification) {
                const QVariantMap userInfo = notification.userInfo;
                QTimer::singleShot(0, this, [this, userInfo] { handleGrantedFolderAccess(userInfo); });
            });
    }
}

void ChatView::handleDisappear()
{
    m_appeared = false;
    stopVoiceInput();
    if (m_appState)
        m_appState->commands()->onToggleVoice = nullptr;
    if (m_resignActiveObserver) {
        disconnect(m_resignActiveObserver);
        m_resignActiveObserver = {};
    }
    if (m_grantRetryObserver) {
        Notifications::removeObserver(m_grantRetryObserver);
        m_grantRetryObserver = {};
    }
}

void ChatView::toggleFindBar()
{
    m_list->find()->toggleFindBar();
}

void ChatView::stopVoiceInput()
{
    // Dictation first, then the hands-free session.
    if (stopDictation)
        stopDictation();
    if (stopHandsFree)
        stopHandsFree();
}

void ChatView::handleGrantedFolderAccess(const QVariantMap& userInfo)
{
    const QVariant thread = userInfo.value(QStringLiteral("threadID"));
    const QVariant path = userInfo.value(QStringLiteral("path"));
    if (thread.typeId() != QMetaType::QString || path.typeId() != QMetaType::QString)
        return;
    if (thread.toString() != m_threadID)
        return;
    if (m_composer->sendInFlight() || (m_viewModel && m_viewModel->sendButtonState() == QLatin1String("stop")))
        return;
    if (!m_composer->inputText().trimmed().isEmpty())
        return;
    m_composer->setInputText(grantedFolderRetryMessage(path.toString(), QDir::homePath()));
    m_composer->sendComposerMessage();
}

void ChatView::forwardDuplexAgentEvent(const QVariantMap& event)
{
    // Only a running hands-free session that reads this screen's stream takes the events.
    if (onDuplexAgentEvent)
        onDuplexAgentEvent(event);
}

void ChatView::interruptDuplexFromShortcut()
{
    if (isHandsFreeActive && isHandsFreeActive() && interruptHandsFree)
        interruptHandsFree();
}

void ChatView::defocusComposer()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_bar->isAncestorOf(focus))
        focus->clearFocus();
}

void ChatView::focusComposer()
{
    m_composer->requestInputFocus();
}

void ChatView::retryConversationLoad()
{
    if (!m_viewModel || !m_backend)
        return;
    const QString thread = m_viewModel->currentThreadID().isEmpty() ? m_threadID : m_viewModel->currentThreadID();
    qCInfo(lcChatView) << "retrying the conversation load";
    // The same thread again reloads its history and restarts its stream.
    m_viewModel->connect(m_backend, thread);
}

void ChatView::openBoardForConversation()
{
    m_activity->openBoardForConversation();
}

void ChatView::checkCurrentThread()
{
    if (!m_viewModel)
        return;
    const QString current = m_viewModel->currentThreadID();
    if (current == m_seenViewModelThread)
        return;
    m_seenViewModelThread = current;
    m_composer->resetForThreadChange();
    // The text found belongs to the conversation it was typed for.
    m_list->find()->closeFind();
}

void ChatView::conversationsChangedFlag()
{
    if (!m_viewModel || !m_viewModel->conversationsChanged())
        return;
    m_viewModel->setConversationsChanged(false);
    if (onConversationsChanged)
        onConversationsChanged();
}

void ChatView::advanceChatHints()
{
    if (!m_viewModel)
        return;
    ChatHintRotation::rotateChatHints(m_viewModel->currentThreadID());
    if (m_emptyState)
        m_emptyState->setGeneration(ChatHintRotation::storedGeneration());
}

void ChatView::setThreadID(const QString& threadID)
{
    if (threadID == m_threadID)
        return;
    m_threadID = threadID;
    stopVoiceInput();
    m_stripController->setThreadID(threadID);
    m_activity->setThreadID(threadID);
}

void ChatView::setInfluenceCaptions(const InfluenceCaptions& captions)
{
    m_list->setInfluenceCaptions(captions);
}

void ChatView::setScrollToMessageIndex(std::optional<int> index)
{
    m_list->setScrollToMessageIndex(index);
}
