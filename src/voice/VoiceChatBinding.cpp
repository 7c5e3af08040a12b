#include "voice/VoiceChatBinding.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/composer/ChatTextView.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatVoiceAlertPresenter.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "chat/transcript/ChatStripController.h"
#include "voice/ChatDuplexSession.h"
#include "voice/TTSManager.h"
#include "voice/VoiceInputManager.h"

#include <QPointer>

VoiceChatBinding* VoiceChatBinding::install(ChatView* chatView, BackendEndpoint* backend)
{
    static bool readAloudInstalled = false;
    if (!readAloudInstalled) {
        TTSManager::installChatReadAloud();
        readAloudInstalled = true;
    }
    if (!chatView)
        return nullptr;
    if (VoiceChatBinding* existing = chatView->findChild<VoiceChatBinding*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new VoiceChatBinding(chatView, backend);
}

VoiceChatBinding::VoiceChatBinding(ChatView* chatView, BackendEndpoint* backend)
    : QObject(chatView), m_chatView(chatView), m_backend(backend)
{
    m_dictation = new VoiceInputManager(this);
    m_alerts = new ChatVoiceAlerts(chatView->stripController(), this);
    new ChatVoiceAlertPresenter(m_alerts, chatView);

    m_duplex = new ChatDuplexSession(this);

    VoiceInputManager* dictation = m_dictation;
    ChatDuplexSession* duplex = m_duplex;
    ChatVoiceAlerts::SessionHooks hooks;
    hooks.openDictationSettings = [] { ChatDuplexSession::openDictationSettings(); };
    hooks.stopDictation = [dictation] { dictation->stopListening(); };
    hooks.clearBlockingSetupAlert = [duplex] { duplex->dismissBlockingSetupAlert(); };
    hooks.startSession = [this] {
        if (m_chatView)
            m_duplex->start(m_backend, m_chatView->threadID(), true);
    };
    m_alerts->setSessionHooks(hooks);

    m_dictation->threadIDProvider = [this] { return m_chatView ? m_chatView->threadID() : QString(); };
    m_dictation->onTranscript = [this](const QString& text) { applyTranscript(text); };
    m_dictation->onAutoSend = [this](const QString& text) { autoSend(text); };
    m_dictation->onFailure = [this](const QString& message) { m_alerts->handleVoiceFailure(message); };
    connect(m_dictation, &VoiceInputManager::stateChanged, this, [this] {
        if (m_dictation->state() == VoiceInputManager::VoiceState::listening && m_chatView)
            m_textBeforeDictation = m_chatView->composer()->inputText();
        refreshComposer();
    });

    ChatComposerController::VoiceControls controls;
    controls.isListening = [dictation] { return dictation->state() != VoiceInputManager::VoiceState::idle; };
    controls.isIdle = [dictation] { return dictation->state() == VoiceInputManager::VoiceState::idle; };
    controls.startListening = [dictation] { dictation->startListening(); };
    controls.finishListening = [dictation] { dictation->finishListening(); };
    controls.stopListening = [dictation] { dictation->stopListening(); };
    controls.stopSpeaking = [] { TTSManager::shared().stopSpeaking(true); };
    controls.configurePushToTalk = [dictation](bool pushToTalk, bool autoSendOnRelease) {
        dictation->pushToTalk = pushToTalk;
        dictation->autoSendOnRelease = autoSendOnRelease;
    };
    controls.isDuplexSessionActive = [duplex] { return duplex->isSessionActive(); };
    controls.isDuplexMuted = [duplex] { return duplex->isMuted(); };
    controls.startDuplex = [this, dictation](const QString& threadID) {
        // Push-to-talk dictation gives way to the hands-free session.
        dictation->stopListening();
        m_duplex->start(m_backend, threadID, true);
    };
    controls.stopDuplex = [duplex] { duplex->stop(); };
    controls.interruptDuplex = [duplex] { duplex->interrupt(); };
    controls.setDuplexMuted = [duplex](bool muted) { duplex->setMuted(muted); };
    chatView->composer()->setVoiceControls(controls);
    // The composer's hands-free start without consent raises the consent prompt; the prompt's
    // answer lowers the composer's request again, so that the next start asks anew.
    ChatComposerController* composer = chatView->composer();
    connect(composer, &ChatComposerController::showDuplexConsentChanged, this, [this, composer] {
        if (composer->showDuplexConsent() && !m_alerts->showDuplexConsent())
            m_alerts->requestDuplexStart();
    });
    connect(m_alerts, &ChatVoiceAlerts::showDuplexConsentChanged, composer, [this, composer] {
        if (!m_alerts->showDuplexConsent())
            composer->setShowDuplexConsent(false);
    });
    chatView->stopDictation = [dictation] { dictation->stopListening(); };
    installHandsFree(chatView);

    if (backend) {
        m_loadedAddress = endpointAddressKey(backend);
        m_dictation->loadPreferences(backend);
        // Read again for a new address or token only: a state change alone would drop the read
        // under way and send the same request again.
        observeEndpointConnection(backend, this, [this] {
            const QString address = endpointAddressKey(m_backend.data());
            if (!m_backend || address == m_loadedAddress)
                return;
            m_loadedAddress = address;
            m_dictation->loadPreferences(m_backend);
        });
    }
}

void VoiceChatBinding::applyTranscript(const QString& text)
{
    if (!m_chatView)
        return;
    m_chatView->composer()->setInputText(VoiceInputManager::composeDictatedText(m_textBeforeDictation, text));
}

void VoiceChatBinding::autoSend(const QString& text)
{
    if (!m_chatView)
        return;
    ChatComposerController* composer = m_chatView->composer();
    composer->setInputText(VoiceInputManager::composeDictatedText(m_textBeforeDictation, text));
    m_textBeforeDictation.clear();
    composer->sendComposerMessage();
}

void VoiceChatBinding::refreshComposer()
{
    if (m_chatView)
        m_chatView->composer()->refresh();
}

void VoiceChatBinding::installHandsFree(ChatView* chatView)
{
    ChatDuplexSession* duplex = m_duplex;
    chatView->stopHandsFree = [duplex] {
        if (duplex->isSessionActive())
            duplex->stop();
    };
    chatView->isHandsFreeActive = [duplex] { return duplex->isSessionActive(); };
    chatView->stripController()->settleVoiceSession = [session = QPointer<ChatDuplexSession>(duplex)] {
        if (session && !session->isSessionActive())
            session->stop();
    };
    chatView->interruptHandsFree = [duplex] { duplex->interrupt(); };
    chatView->onDuplexAgentEvent = [duplex](const QVariantMap& event) { duplex->handleForwardedChatEvent(event); };
    connect(m_duplex, &VoiceSessionControlling::sessionStateChanged, this, &VoiceChatBinding::publishDuplexState);
    connect(m_duplex, &VoiceSessionControlling::detailsChanged, this, &VoiceChatBinding::publishDuplexState);
    connect(m_duplex, &VoiceSessionControlling::blockingSetupAlertChanged, this,
            [this] { m_alerts->blockingSetupAlertChanged(m_duplex->blockingSetupAlert()); });
}

void VoiceChatBinding::publishDuplexState()
{
    if (!m_chatView)
        return;
    m_chatView->stripController()->setVoiceSession(m_duplex->sessionState(), m_duplex->statusDetail(),
                                                   m_duplex->isSessionActive(), m_duplex->partialTranscript());
    if (ChatViewModel* model = m_chatView->viewModel()) {
        model->setDuplexState(voiceSessionStateRawValue(m_duplex->sessionState()));
        model->setDuplexPartialTranscript(m_duplex->partialTranscript());
    }
    refreshComposer();
}
