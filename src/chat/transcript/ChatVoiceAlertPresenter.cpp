#include "chat/transcript/ChatVoiceAlertPresenter.h"

#include "chat/transcript/ChatVoiceAlerts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

void setInformativePlainText(QMessageBox* box, const QString& text)
{
    box->setInformativeText(text);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    else
        box->setInformativeText(text.toHtmlEscaped());
}

QMessageBox* makeBox(QWidget* window, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(window);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(QMessageBox::Information);
    // The setup text may come from the voice session: never read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    setInformativePlainText(box, text);
    return box;
}

// Forgets the box at once, so that a prompt raised again gets a fresh one.
void closeBox(QPointer<QMessageBox>& box)
{
    QMessageBox* closing = box;
    box = nullptr;
    if (!closing)
        return;
    closing->hide();
    closing->deleteLater();
}

} // namespace

ChatVoiceAlertPresenter::ChatVoiceAlertPresenter(ChatVoiceAlerts* alerts, QWidget* window)
    : QObject(window)
    , m_alerts(alerts)
    , m_window(window)
{
    connect(alerts, &ChatVoiceAlerts::showDictationRequiredAlertChanged, this, &ChatVoiceAlertPresenter::syncDictation);
    connect(alerts, &ChatVoiceAlerts::showDuplexConsentChanged, this, &ChatVoiceAlertPresenter::syncConsent);
    syncDictation();
    syncConsent();
}

ChatVoiceAlertPresenter::~ChatVoiceAlertPresenter()
{
    closeBox(m_dictation);
    closeBox(m_consent);
}

void ChatVoiceAlertPresenter::syncDictation()
{
    if (!m_alerts)
        return;
    if (!m_alerts->showDictationRequiredAlert()) {
        closeBox(m_dictation);
        return;
    }
    if (m_dictation) {
        setInformativePlainText(m_dictation, m_alerts->dictationAlertText());
        return;
    }
    m_dictation = makeBox(m_window, QStringLiteral("Dictation required"), m_alerts->dictationAlertText());
    m_openSettings = m_dictation->addButton(QStringLiteral("Open Settings"), QMessageBox::ActionRole);
    m_ok = m_dictation->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_dictation->setDefaultButton(m_ok);
    QPointer<QMessageBox> box = m_dictation;
    QPointer<QPushButton> settings = m_openSettings;
    connect(m_dictation, &QDialog::finished, this, [this, box, settings] {
        if (!m_alerts || !box)
            return;
        if (box->clickedButton() && box->clickedButton() == settings)
            m_alerts->openDictationSettings();
        else
            m_alerts->acknowledgeDictationAlert();
    });
    m_dictation->open();
}

void ChatVoiceAlertPresenter::syncConsent()
{
    if (!m_alerts)
        return;
    if (!m_alerts->showDuplexConsent()) {
        closeBox(m_consent);
        return;
    }
    if (m_consent)
        return;
    m_consent = makeBox(m_window, QStringLiteral("Hands-free voice"), ChatVoiceAlerts::consentText());
    m_enable = m_consent->addButton(QStringLiteral("Enable"), QMessageBox::AcceptRole);
    m_cancel = m_consent->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    m_consent->setDefaultButton(m_enable);
    QPointer<QMessageBox> box = m_consent;
    QPointer<QPushButton> enable = m_enable;
    connect(m_consent, &QDialog::finished, this, [this, box, enable] {
        if (!m_alerts || !box)
            return;
        if (box->clickedButton() && box->clickedButton() == enable)
            m_alerts->enableDuplex();
        else
            m_alerts->cancelDuplexConsent();
    });
    m_consent->open();
}
