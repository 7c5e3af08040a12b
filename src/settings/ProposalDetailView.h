#pragma once

#include "app/PaneAlert.h"

#include <QJsonObject>
#include <QWidget>

class PendingSkillsModel;
class QLabel;
class QPushButton;

// One pending workflow update: staleness warning, scores, the line comparison, and the
// decisions (accept after a confirmation, reject).
class ProposalDetailView : public QWidget
{
    Q_OBJECT
public:
    ProposalDetailView(PendingSkillsModel* model, const QJsonObject& proposal, QWidget* parent = nullptr);

    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* rejectButton() const { return m_reject; }
    QLabel* resultLabel() const { return m_result; }
    QWidget* staleBanner() const { return m_staleBanner; }

signals:
    void closeRequested();

private:
    void refresh();

    PendingSkillsModel* m_model;
    QJsonObject m_proposal;
    QWidget* m_staleBanner = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_reject = nullptr;
    QPushButton* m_accept = nullptr;
    PaneAlertPresenter m_alert{QStringLiteral("ProposalReplaceConfirmation")};
};
