#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ChatStripController;

// The chat view's two voice prompts: "Dictation required", raised by a setup problem of
// hands-free voice or by a dictation failure, and the one-time consent to hands-free voice.
// Holds only the prompts' state; the voice session is reached through the hooks its owner sets.
class ChatVoiceAlerts : public QObject
{
    Q_OBJECT
public:
    static const QString kConsentKey;

    // What the prompts do to the voice session and to dictation; unset hooks do nothing.
    struct SessionHooks
    {
        std::function<void()> openDictationSettings;
        std::function<void()> clearBlockingSetupAlert;
        std::function<void()> stopDictation;
        std::function<void()> startSession;
    };

    explicit ChatVoiceAlerts(ChatStripController* strips, QObject* parent = nullptr);

    void setSessionHooks(SessionHooks hooks) { m_hooks = std::move(hooks); }

    static QString dictationDefaultText();
    static QString consentText();
    // A failure that means dictation is switched off rather than a passing error.
    static bool isDictationDisabledMessage(const QString& message);

    bool showDictationRequiredAlert() const { return m_showDictation; }
    const QString& dictationRequiredMessage() const { return m_dictationMessage; }
    // The alert's message: the stored text, else the default text.
    QString dictationAlertText() const;
    bool showDuplexConsent() const { return m_showConsent; }
    static bool duplexConsentGranted();

    // The session's blocking setup problem changed (not called for its first value).
    void blockingSetupAlertChanged(const std::optional<QString>& value);
    // Dictation's failure callback.
    void handleVoiceFailure(const QString& message);
    // The composer's hands-free start: asks for consent once, then starts directly.
    void requestDuplexStart();

    // Answers of "Dictation required".
    void openDictationSettings();
    void acknowledgeDictationAlert();
    // Answers of the consent prompt.
    void enableDuplex();
    void cancelDuplexConsent();

signals:
    void showDictationRequiredAlertChanged();
    void showDuplexConsentChanged();

private:
    void setShowDictation(bool value);
    void setShowConsent(bool value);

    QPointer<ChatStripController> m_strips;
    SessionHooks m_hooks;
    bool m_showDictation = false;
    QString m_dictationMessage;
    bool m_showConsent = false;
};
