#pragma once

#include "chat/approvals/OfferCardFrame.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class WebUnlockCardModel;

// The hand-off of one site's human check: its state in words, and "Unlock in browser", "Skip",
// "Open in your browser" (and "Dismiss" once the site is given up).
class WebUnlockCard : public OfferCardFrame
{
    Q_OBJECT
public:
    explicit WebUnlockCard(WebUnlockCardModel* model, QWidget* parent = nullptr);

    WebUnlockCardModel* model() const { return m_model; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* waitingRow() const { return m_waiting; }
    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* dismissButton() const { return m_dismiss; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    WebUnlockCardModel* m_model;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_waiting = nullptr;
    QPushButton* m_unlock = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_dismiss = nullptr;
};
