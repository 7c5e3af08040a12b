#pragma once

#include "chat/approvals/OfferCardFrame.h"

class GrantFolderCardModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The card of a folder-grant offer in a "search_filesystem" result: the folder the agent wants,
// "Grant Access…" through the folder grant flow, then the granted folder.
class GrantFolderCard : public OfferCardFrame
{
    Q_OBJECT
public:
    explicit GrantFolderCard(GrantFolderCardModel* model, QWidget* parent = nullptr);

    GrantFolderCardModel* model() const { return m_model; }
    QPushButton* grantButton() const { return m_grant; }
    QPushButton* settingsButton() const { return m_settings; }
    QLabel* grantedLabel() const { return m_grantedText; }
    QLabel* declinedLabel() const { return m_declinedText; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    GrantFolderCardModel* m_model;
    QLabel* m_body = nullptr;
    QWidget* m_grantedRow = nullptr;
    QLabel* m_grantedIcon = nullptr;
    QLabel* m_grantedText = nullptr;
    QLabel* m_declinedText = nullptr;
    QWidget* m_buttons = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_grant = nullptr;
    QPushButton* m_settings = nullptr;
};
