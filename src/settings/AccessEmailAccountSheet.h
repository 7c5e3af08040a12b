#pragma once

#include "settings/EmailPrefsAccount.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <utility>

class AccessEmailModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The sheet in which one mail account is added or edited ("Add Email Account" / "Edit Email
// Account"). Its fields edit the model's draft; the model decides when it closes.
class AccessEmailAccountSheet : public QDialog
{
    Q_OBJECT
public:
    AccessEmailAccountSheet(AccessEmailModel* model, QWidget* parent = nullptr);

    QLineEdit* labelField() const { return m_label; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QLabel* errorLine() const { return m_error; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* commitButton() const { return m_commit; }

    // Fills the fields from the model's draft (when the sheet opens).
    void showDraft();
    // Error line, busy state and buttons from the model.
    void refresh();

public slots:
    void reject() override;

private:
    void draftEdited();

    QPointer<AccessEmailModel> m_model;
    QLabel* m_title = nullptr;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    // Each line field and the member of the draft it edits.
    QList<std::pair<QLineEdit*, QString EmailAccountDraft::*>> m_fields;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_error = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_commit = nullptr;
};
