#include "voice/VoiceChatBinding.h"

#include "app/BackendEndpoint.h"
#include "app/KavoNotifications.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatTextView.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatVoiceAlertPresenter.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "voice/TTSManager.h"
#include "voice/VoiceInputManager.h"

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

    VoiceInputManager* dictation = m_dictation;
    ChatVoiceAlerts::SessionHooks hooks;
    hooks.openDictationSettings = [] { presentSettingsWindow(); };
    hooks.stopDictation = [dictation] { dictation->stopListening(); };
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
    chatView->composer()->setVoiceControls(controls);
    chatView->stopDictation = [dictation] { dictation->stopListening(); };

    if (backend) {
        m_dictation->loadPreferences(backend);
        connect(backend, &BackendEndpoint::connectionChanged, this, [this] {
            if (m_backend)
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
