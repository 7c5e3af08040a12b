#include "chat/transcript/ChatVoiceAlerts.h"

#include "chat/transcript/ChatStripController.h"
#include "platform/UserDefaults.h"

#include <QKeySequence>

const QString ChatVoiceAlerts::kConsentKey = QStringLiteral("chat_duplex_full_tool_consent_v1");

namespace {

void runHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

} // namespace

ChatVoiceAlerts::ChatVoiceAlerts(ChatStripController* strips, QObject* parent) : QObject(parent), m_strips(strips)
{
}

QString ChatVoiceAlerts::dictationDefaultText()
{
    return QStringLiteral("Hands-free voice needs speech recognition turned on in Kavo. Enable speech recognition in Kavo's "
                          "settings, then click the microphone again.");
}

QString ChatVoiceAlerts::consentText()
{
    const QString interrupt = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I).toString(QKeySequence::NativeText);
    return QStringLiteral("Your microphone stays open while hands-free voice is on. Transcripts go to the local Kavo backend, "
                          "and the agent can run tools (shell, files, web) from what you say \u2014 the same trust rules as "
                          "typed chat. Interrupt any time with %1.")
        .arg(interrupt);
}

bool ChatVoiceAlerts::isDictationDisabledMessage(const QString& message)
{
    const QString lower = message.toLower();
    // The sentence this system shows for recognition switched off counts as well.
    if (lower.contains(QLatin1String("speech recognition turned on in kavo")))
        return true;
    if (!lower.contains(QLatin1String("dictation")))
        return false;
    return lower.contains(QLatin1String("siri")) || lower.contains(QLatin1String("disabled"))
        || lower.contains(QLatin1String("turned off")) || lower.contains(QLatin1String("needs dictation"));
}

QString ChatVoiceAlerts::dictationAlertText() const
{
    return m_dictationMessage.isEmpty() ? dictationDefaultText() : m_dictationMessage;
}

bool ChatVoiceAlerts::duplexConsentGranted()
{
    return UserDefaults::standard().boolValue(kConsentKey, false);
}

void ChatVoiceAlerts::blockingSetupAlertChanged(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return;
    m_dictationMessage = *value;
    setShowDictation(true);
}

void ChatVoiceAlerts::handleVoiceFailure(const QString& message)
{
    if (isDictationDisabledMessage(message)) {
        m_dictationMessage = dictationDefaultText();
        setShowDictation(true);
        if (m_strips)
            m_strips->setVoiceError(QString());
        return;
    }
    if (!message.isEmpty() && m_strips)
        m_strips->setVoiceError(message);
}

void ChatVoiceAlerts::requestDuplexStart()
{
    if (duplexConsentGranted()) {
        runHook(m_hooks.startSession);
        return;
    }
    setShowConsent(true);
}

void ChatVoiceAlerts::openDictationSettings()
{
    // The session's setup problem stays: the same value raises nothing again.
    runHook(m_hooks.openDictationSettings);
    setShowDictation(false);
}

void ChatVoiceAlerts::acknowledgeDictationAlert()
{
    // Cleared, so that the same problem can raise the alert again later.
    runHook(m_hooks.clearBlockingSetupAlert);
    setShowDictation(false);
}

void ChatVoiceAlerts::enableDuplex()
{
    UserDefaults::standard().setValue(kConsentKey, true);
    runHook(m_hooks.stopDictation);
    runHook(m_hooks.startSession);
    setShowConsent(false);
}

void ChatVoiceAlerts::cancelDuplexConsent()
{
    setShowConsent(false);
}

void ChatVoiceAlerts::setShowDictation(bool value)
{
    if (m_showDictation == value)
        return;
    m_showDictation = value;
    emit showDictationRequiredAlertChanged();
}

void ChatVoiceAlerts::setShowConsent(bool value)
{
    if (m_showConsent == value)
        return;
    m_showConsent = value;
    emit showDuplexConsentChanged();
}
