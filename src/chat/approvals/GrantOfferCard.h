#pragma once

#include "chat/approvals/OfferCardFrame.h"

#include <QHash>

class GrantOfferCardModel;
class QLabel;
class QProgressBar;
class QPushButton;

// The card of an ability-grant offer in a "propose_ability_grant" result: the agent's reasons,
// one button per level and "Decline", then the answer the backend accepted.
class GrantOfferCard : public OfferCardFrame
{
    Q_OBJECT
public:
    explicit GrantOfferCard(GrantOfferCardModel* model, QWidget* parent = nullptr);

    GrantOfferCardModel* model() const { return m_model; }
    QLabel* bodyLabel() const { return m_body; }
    QWidget* rationaleRow() const { return m_rationaleRow; }
    QLabel* rationaleLabel() const { return m_rationale; }
    QLabel* outcomeLabel() const { return m_outcome; }
    QLabel* declinedLabel() const { return m_declinedText; }
    QLabel* failedLabel() const { return m_failed; }
    QLabel* applyingLabel() const { return m_applying; }
    // The level and decline buttons shown now, in order.
    QList<QPushButton*> visibleChoiceButtons() const;
    QPushButton* levelButton(const QString& level) const { return m_levelButtons.value(level); }
    QPushButton* declineButton() const { return m_decline; }
    QPushButton* settingsLink() const { return m_settings; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* addSymbolRow(const QString& symbol, QLabel** iconOut, QLabel** textOut);
    void refresh();
    void restyle();

    GrantOfferCardModel* m_model;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QWidget* m_rationaleRow = nullptr;
    QLabel* m_rationaleIcon = nullptr;
    QLabel* m_rationale = nullptr;
    QWidget* m_outcomeRow = nullptr;
    QLabel* m_outcomeIcon = nullptr;
    QLabel* m_outcome = nullptr;
    QLabel* m_declinedText = nullptr;
    QWidget* m_failedRow = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failed = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_choiceRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_applying = nullptr;
    QHash<QString, QPushButton*> m_levelButtons;
    QList<QPushButton*> m_orderedButtons;
    QPushButton* m_decline = nullptr;
    QPushButton* m_settings = nullptr;
};
