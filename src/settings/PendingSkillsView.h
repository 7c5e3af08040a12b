#pragma once

#include <QPointer>
#include <QWidget>

class PendingSkillsModel;
class PreferencesViewModel;
class ProposalDetailView;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "Pending Workflow Updates": the content of the sheet the Advanced pane opens from "Review".
// Loads the proposals each time it comes on screen; "Done" closes the dialog it sits in.
class PendingSkillsView : public QWidget
{
    Q_OBJECT
public:
    explicit PendingSkillsView(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    PendingSkillsModel* model() const { return m_model; }
    QPushButton* dismissAllButton() const { return m_dismissAll; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* lastDecisionLabel() const { return m_lastDecision; }
    QWidget* listWidget() const { return m_list; }
    ProposalDetailView* detailView() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void syncDetail();

    PendingSkillsModel* m_model = nullptr;
    QPushButton* m_dismissAll = nullptr;
    QLabel* m_lastDecision = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QString m_shownKey;
    QPointer<QDialog> m_detailSheet;
};
