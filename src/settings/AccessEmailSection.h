#pragma once

#include "app/PaneAlert.h"
#include "settings/AccessEmailAccountSheet.h"
#include "settings/EmailPrefsAccount.h"
#include "settings/EmailWatchRule.h"

#include <QGroupBox>
#include <QList>
#include <QPointer>

class AccessEmailModel;
class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The access pane's "Email" section: the account list with its toolbar, the "Email watch" switch
// and its rules, the link to the Abilities pane; it presents the account sheet, the "Email Test"
// alert and the removal confirmation while the model asks for them.
class AccessEmailSection : public QGroupBox
{
    Q_OBJECT
public:
    AccessEmailSection(AccessEmailModel* model, QWidget* parent = nullptr);

    AccessEmailModel* model() const { return m_model; }
    QListWidget* accountList() const { return m_list; }
    QLabel* placeholder() const { return m_placeholder; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* setDefaultButton() const { return m_setDefault; }
    QPushButton* saveButton() const { return m_save; }
    QCheckBox* watchSwitch() const { return m_watch; }
    QPushButton* abilitiesLink() const { return m_abilitiesLink; }
    // The texts of the rule rows (or the empty-state text) as shown.
    QStringList shownRuleTexts() const;
    AccessEmailAccountSheet* accountSheet() const { return m_sheet; }
    QMessageBox* testAlert() const { return m_testAlert.box(); }
    QMessageBox* removeConfirmation() const { return m_removeConfirm.box(); }

private:
    void refresh();
    void rebuildAccounts();
    void rebuildRules();
    // Row texts in the selection's colours.
    void updateRowInks();
    void presentSheet();
    void presentTestAlert();
    void presentRemoveConfirmation();
    QWidget* accountRow(const EmailPrefsAccount& account, bool isDefault);

    QPointer<AccessEmailModel> m_model;
    QList<EmailPrefsAccount> m_shownAccounts;
    QString m_shownDefault;
    QList<EmailWatchRule> m_shownRules;
    bool m_rulesBuilt = false;
    QStackedWidget* m_accountArea = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_placeholder = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_setDefault = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_saveError = nullptr;
    QCheckBox* m_watch = nullptr;
    QProgressBar* m_watchProgress = nullptr;
    QVBoxLayout* m_rules = nullptr;
    QPushButton* m_abilitiesLink = nullptr;
    QPointer<AccessEmailAccountSheet> m_sheet;
    PaneAlertPresenter m_testAlert{QStringLiteral("EmailTestAlert")};
    PaneAlertPresenter m_removeConfirm{QStringLiteral("RemoveEmailAccountConfirmation")};
};
