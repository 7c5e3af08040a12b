#pragma once

#include "chat/transcript/StatusStripFrame.h"

#include <QPointer>

class ChatStripController;
class ChatViewModel;
class QLabel;
class QPushButton;

// The card that lets the user convene a council of experts on the pending offer or skip it
// for a direct answer. Shown while an offer is pending and no council runs.
class CouncilOfferCard : public StatusStripFrame
{
    Q_OBJECT
public:
    explicit CouncilOfferCard(ChatStripController* controller, QWidget* parent = nullptr);

    static bool isShownFor(const ChatViewModel& viewModel);

    QLabel* titleLabel() const { return m_title; }
    QLabel* rationaleLabel() const { return m_rationale; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* skipButton() const { return m_skip; }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    KavoTheme m_theme;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_rationale = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_skip = nullptr;
};
