#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>

class ChatVoiceAlerts;
class QWidget;

// Presents the chat view's voice prompts as window-modal message boxes over `window` while
// their flags are raised, and hands the answers back to the prompts' state.
class ChatVoiceAlertPresenter : public QObject
{
    Q_OBJECT
public:
    ChatVoiceAlertPresenter(ChatVoiceAlerts* alerts, QWidget* window);
    ~ChatVoiceAlertPresenter() override;

    QMessageBox* dictationAlert() const { return m_dictation; }
    QMessageBox* consentAlert() const { return m_consent; }
    QPushButton* dictationSettingsButton() const { return m_openSettings; }
    QPushButton* dictationOkButton() const { return m_ok; }
    QPushButton* enableButton() const { return m_enable; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void syncDictation();
    void syncConsent();

    QPointer<ChatVoiceAlerts> m_alerts;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_dictation;
    QPointer<QMessageBox> m_consent;
    QPointer<QPushButton> m_openSettings;
    QPointer<QPushButton> m_ok;
    QPointer<QPushButton> m_enable;
    QPointer<QPushButton> m_cancel;
};
