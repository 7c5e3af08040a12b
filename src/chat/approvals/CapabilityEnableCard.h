#pragma once

#include "chat/approvals/CapabilityEnableCardMode.h"
#include "chat/approvals/OfferCardFrame.h"

#include <QPointer>

class CapabilityEnableCardModel;
class QLabel;
class QProgressBar;
class QPushButton;

// The card under a tool's text when a capability the tool needs is off: "Enable" carries out
// the offer, or, without a usable offer, a button leads to the settings. It shows the state of
// its model, which checks the capability whenever the card comes on screen.
class CapabilityEnableCard : public OfferCardFrame
{
    Q_OBJECT
public:
    using Mode = CapabilityEnableCardMode;

    explicit CapabilityEnableCard(CapabilityEnableCardModel* model, QWidget* parent = nullptr);

    CapabilityEnableCardModel* model() const { return m_model; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QLabel* successLabel() const { return m_success; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* enableButton() const { return m_enable; }
    QProgressBar* progress() const { return m_progress; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh(bool animated);
    void restyle();
    void fadeInSuccess();

    CapabilityEnableCardModel* m_model;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_settings = nullptr;
    QWidget* m_enableRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_enable = nullptr;
};
