#pragma once

#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"
#include "settings/EmailPrefsAccount.h"
#include "settings/EmailWatchRule.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class DeclaredPreferences;
class PaneAction;
class PreferencesViewModel;

// The state and operations of the access pane's "Email" section: the IMAP accounts
// ("_config_email", passwords in the keychain), the account sheet with its connection test, and
// the mail watch switch ("_config_email_watch"). Views show the state and forward actions; every
// change is announced by changed().
class AccessEmailModel : public QObject
{
    Q_OBJECT
public:
    explicit AccessEmailModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);

    // Accounts
    const QList<EmailPrefsAccount>& emailAccounts() const { return m_emailAccounts; }
    std::optional<QString> selectedEmailAccountID() const { return m_selectedEmailAccountID; }
    void setSelectedEmailAccountID(const std::optional<QString>& id);
    std::optional<EmailPrefsAccount> selectedEmailAccount() const;
    QString defaultEmailAccountID() const { return m_defaultEmailAccountID; }
    QHash<QString, QString> accountPasswords() const { return m_accountPasswords; }
    bool isSavingEmail() const { return m_isSavingEmail; }
    // True while the keychain is being read after a load: editing and saving wait for it.
    bool passwordsLoading() const { return m_passwordsLoading; }
    // Why the last "Save Accounts" did not go through; empty after a good save.
    QString saveError() const { return m_saveError; }

    // The sheet
    bool showAccountSheet() const { return m_showAccountSheet; }
    std::optional<QString> editingAccountID() const { return m_editingAccountID; }
    const EmailAccountDraft& accountDraft() const { return m_accountDraft; }
    void setAccountDraft(const EmailAccountDraft& draft);
    std::optional<QString> accountDraftError() const { return m_accountDraftError; }
    bool accountDialogBusy() const { return m_accountDialogBusy; }
    // Its one answer that removes the account.
    static QString removeAnswer() { return QStringLiteral("remove"); }
    const PaneAlert& removeConfirmAlert() const { return m_removeConfirm; }
    std::optional<QString> emailTestMessage() const { return m_emailTestMessage; }
    bool showEmailTestResult() const { return m_emailTestResult.shown; }
    const PaneAlert& emailTestAlert() const { return m_emailTestResult; }

    // The watch: its switch and limit are declared in watchPreferences(), the switch as
    // watchEnabledName(); both are saved together.
    DeclaredPreferences* watchPreferences() const { return m_watchPreferences; }
    static QString watchEnabledName();
    qint64 emailWatchMaxPerCycle() const { return m_emailWatchMaxPerCycle; }
    const QList<EmailWatchRule>& emailWatchRules() const { return m_emailWatchRules; }
    // A save of the watch, or the reload after a refused one, is under way.
    bool emailWatchSaveInFlight() const;

    // Copies the stored accounts (then reads their passwords from the keychain) and the watch.
    void loadEmailAccounts();
    void loadEmailWatch();

    void beginAddEmailAccount();
    void beginEditEmailAccount();
    void setDefaultEmailAccount();
    void confirmRemoveEmailAccount();
    void dismissRemoveConfirm();
    void removeSelectedEmailAccount();
    void cancelEmailAccountEditor();
    // Validates the draft and puts it into the list; false (with the sheet's error line) when refused.
    bool commitEmailAccountDraft();
    void saveEmailAccounts();
    void testDraftConnection();
    void dismissEmailTestResult();

signals:
    void changed();
    void passwordsLoaded();
    void accountsSaveFinished(bool saved);
    void watchSaveFinished(bool saved);
    void connectionTestFinished();

private:
    void readPasswords(const QList<EmailPrefsAccount>& accounts, bool migrated);
    void watchSaveEnded(const QString& key, bool accepted);

    QPointer<PreferencesViewModel> m_viewModel;

    QList<EmailPrefsAccount> m_emailAccounts;
    std::optional<QString> m_selectedEmailAccountID;
    QString m_defaultEmailAccountID;
    QHash<QString, QString> m_accountPasswords;
    // Accounts whose keychain item could not be read (not merely missing): a save leaves it alone.
    QSet<QString> m_unreadablePasswords;
    // The ids "_config_email" held at the last load or good save: their items go once a save drops them.
    QSet<QString> m_storedAccountIDs;
    bool m_passwordsLoading = false;
    bool m_isSavingEmail = false;
    bool m_accountsSaved = false;
    QString m_saveError;

    bool m_showAccountSheet = false;
    std::optional<QString> m_editingAccountID;
    EmailAccountDraft m_accountDraft = EmailAccountDraft::fresh();
    std::optional<QString> m_accountDraftError;
    bool m_accountDialogBusy = false;
    PaneAlert m_removeConfirm;
    std::optional<QString> m_emailTestMessage;
    PaneAlert m_emailTestResult;

    bool m_emailWatchEnabled = false;
    qint64 m_emailWatchMaxPerCycle = 5;
    QList<EmailWatchRule> m_emailWatchRules;
    bool m_watchReloading = false;
    DeclaredPreferences* m_watchPreferences = nullptr;

    PaneAction* m_accountsSave = nullptr;
    PaneAction* m_connectionTest = nullptr;
    PaneAction* m_watchReload = nullptr;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_passwordRead;
};
