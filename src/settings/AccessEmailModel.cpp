#include "settings/AccessEmailModel.h"

#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "platform/Keychain.h"
#include "settings/EmailConnectionTest.h"

#include <algorithm>
#include <chrono>

namespace {

const QString kEmailAccountsPreference = QStringLiteral("_config_email");
const QString kEmailWatchPreference = QStringLiteral("_config_email_watch");
constexpr std::chrono::milliseconds kEmailTestTimeout{30000};

} // namespace

AccessEmailModel::AccessEmailModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    m_accountsSave = new PaneAction({&m_isSavingEmail}, {}, this);
    m_connectionTest = new PaneAction({&m_accountDialogBusy, nullptr, &m_emailTestResult},
                                      [this]() -> BackendEndpoint* { return m_viewModel ? m_viewModel->backend() : nullptr; }, this);
    m_watchReload = new PaneAction({&m_watchReloading}, {}, this);
    for (PaneAction* action : {m_accountsSave, m_connectionTest, m_watchReload})
        connect(action, &PaneAction::busyChanged, this, &AccessEmailModel::changed);
    connect(m_connectionTest, &PaneAction::finished, this, &AccessEmailModel::connectionTestFinished);
    connect(m_accountsSave, &PaneAction::finished, this, [this] { emit accountsSaveFinished(m_accountsSaved); });
    connect(m_watchReload, &PaneAction::finished, this, [this] { emit watchSaveFinished(false); });

    m_watchPreferences = new DeclaredPreferences(m_viewModel, this);
    // Both read as the watch's own rules read the section.
    PreferenceDeclaration enabled{QStringLiteral("enabled"), false, EmailAccountRules::paneText("Email watch"),
                                  PreferenceDeclaration::Saving::Awaited};
    enabled.section = kEmailWatchPreference;
    enabled.readStore = [](const PreferencesViewModel& store) -> QJsonValue {
        return decodeEmailWatchConfig(store.preferenceValue(kEmailWatchPreference)).enabled;
    };
    m_watchPreferences->add(enabled, m_emailWatchEnabled);
    PreferenceDeclaration limit{QStringLiteral("max_per_cycle"), 5};
    limit.section = kEmailWatchPreference;
    limit.readStore = [](const PreferencesViewModel& store) -> QJsonValue {
        return decodeEmailWatchConfig(store.preferenceValue(kEmailWatchPreference)).maxPerCycle;
    };
    m_watchPreferences->add(limit, m_emailWatchMaxPerCycle);
    const QStringList together{watchEnabledName(), kEmailWatchPreference + QStringLiteral(".max_per_cycle")};
    m_watchPreferences->saveTogether(together, [this] {
        // Never "rules": they are made in chat and kept by the backend.
        const QJsonObject section{{QStringLiteral("enabled"), m_emailWatchEnabled},
                                  {QStringLiteral("max_per_cycle"), m_emailWatchMaxPerCycle}};
        return QJsonObject{{kEmailWatchPreference, section}};
    });
    connect(m_watchPreferences, &DeclaredPreferences::changed, this, &AccessEmailModel::changed);
    connect(m_watchPreferences, &DeclaredPreferences::saveStarted, this, &AccessEmailModel::changed);
    connect(m_watchPreferences, &DeclaredPreferences::saveFinished, this, &AccessEmailModel::watchSaveEnded);
}

QString AccessEmailModel::watchEnabledName()
{
    return kEmailWatchPreference + QStringLiteral(".enabled");
}

bool AccessEmailModel::emailWatchSaveInFlight() const
{
    return m_watchReloading || m_watchPreferences->isSaving(watchEnabledName());
}

void AccessEmailModel::setSelectedEmailAccountID(const std::optional<QString>& id)
{
    if (m_selectedEmailAccountID == id)
        return;
    m_selectedEmailAccountID = id;
    emit changed();
}

std::optional<EmailPrefsAccount> AccessEmailModel::selectedEmailAccount() const
{
    if (!m_selectedEmailAccountID)
        return std::nullopt;
    for (const EmailPrefsAccount& account : m_emailAccounts)
        if (account.id == *m_selectedEmailAccountID)
            return account;
    return std::nullopt;
}

void AccessEmailModel::setAccountDraft(const EmailAccountDraft& draft)
{
    m_accountDraft = draft;
}

void AccessEmailModel::loadEmailAccounts()
{
    const QJsonObject section = m_viewModel ? m_viewModel->preferenceValue(kEmailAccountsPreference) : QJsonObject();
    const StoredEmailAccounts stored = EmailAccountRules::decodeStoredEmailAccounts(section);
    m_accountPasswords.clear();
    m_unreadablePasswords.clear();
    m_emailAccounts = stored.accounts;
    m_defaultEmailAccountID = stored.defaultAccountID;
    m_storedAccountIDs.clear();
    for (const EmailPrefsAccount& account : stored.accounts)
        m_storedAccountIDs.insert(account.id);
    if (m_selectedEmailAccountID && !selectedEmailAccount())
        m_selectedEmailAccountID.reset();
    readPasswords(stored.accounts, stored.migratedFromSingleAccount);
    emit changed();
}

void AccessEmailModel::readPasswords(const QList<EmailPrefsAccount>& accounts, bool migrated)
{
    if (accounts.isEmpty()) {
        m_passwordRead.cancel();
        m_passwordsLoading = false;
        emit passwordsLoaded();
        return;
    }
    m_passwordsLoading = true;
    // A newer load supersedes this read: it never writes into the newer list.
    m_passwordRead.start([this, accounts, migrated](CancelToken token) -> QCoro::Task<> {
        QHash<QString, QString> found;
        QSet<QString> unreadable;
        for (const EmailPrefsAccount& account : accounts) {
            const QString item = migrated ? EmailAccountRules::kDefaultPasswordAccount : account.id;
            QCoro::Task<Keychain::ReadOutcome> reading = Keychain::read(EmailAccountRules::kKeychainService, item);
            const Keychain::ReadOutcome outcome = co_await token.task(std::move(reading));
            if (outcome.ok() && outcome.data) {
                const QString password = QString::fromUtf8(*outcome.data);
                if (!password.isEmpty())
                    found.insert(account.id, password);
            } else if (outcome.status != Keychain::Status::NotFound) {
                unreadable.insert(account.id);
            }
        }
        // Passwords committed in the sheet meanwhile win over the stored ones.
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (!m_accountPasswords.contains(it.key()))
                m_accountPasswords.insert(it.key(), it.value());
        for (const QString& id : std::as_const(unreadable))
            if (!m_accountPasswords.contains(id))
                m_unreadablePasswords.insert(id);
        m_passwordsLoading = false;
        emit changed();
        emit passwordsLoaded();
    });
}

void AccessEmailModel::loadEmailWatch()
{
    const QJsonObject section = m_viewModel ? m_viewModel->preferenceValue(kEmailWatchPreference) : QJsonObject();
    m_emailWatchRules = decodeEmailWatchConfig(section).rules;
    m_watchPreferences->load();
    emit changed();
}

void AccessEmailModel::beginAddEmailAccount()
{
    m_editingAccountID.reset();
    m_accountDraft = EmailAccountDraft::fresh();
    m_accountDraftError.reset();
    m_showAccountSheet = true;
    emit changed();
}

void AccessEmailModel::beginEditEmailAccount()
{
    const std::optional<EmailPrefsAccount> account = selectedEmailAccount();
    if (!account || m_passwordsLoading)
        return;
    m_editingAccountID = account->id;
    m_accountDraft = EmailAccountDraft::editing(*account, m_accountPasswords.value(account->id));
    m_accountDraftError.reset();
    m_showAccountSheet = true;
    emit changed();
}

void AccessEmailModel::setDefaultEmailAccount()
{
    const std::optional<EmailPrefsAccount> account = selectedEmailAccount();
    if (!account)
        return;
    m_defaultEmailAccountID = account->id;
    emit changed();
}

void AccessEmailModel::confirmRemoveEmailAccount()
{
    const QString title = EmailAccountRules::paneText("Remove selected account?");
    m_removeConfirm.icon = QMessageBox::Warning;
    m_removeConfirm.show(title, QString(),
                         {{EmailAccountRules::paneText("Remove Account"), removeAnswer(), QMessageBox::DestructiveRole},
                          {EmailAccountRules::paneText("Cancel"), QString(), QMessageBox::RejectRole}});
    emit changed();
}

void AccessEmailModel::dismissRemoveConfirm()
{
    if (!m_removeConfirm.shown)
        return;
    m_removeConfirm.dismiss();
    emit changed();
}

void AccessEmailModel::removeSelectedEmailAccount()
{
    m_removeConfirm.dismiss();
    const std::optional<EmailPrefsAccount> account = selectedEmailAccount();
    if (!account) {
        emit changed();
        return;
    }
    const QString id = account->id;
    m_emailAccounts.removeIf([&id](const EmailPrefsAccount& each) { return each.id == id; });
    m_accountPasswords.remove(id);
    // The keychain item stays until a save that no longer lists the account has gone through,
    // so a reload before that brings the account back with its password.
    if (m_defaultEmailAccountID == id) {
        m_defaultEmailAccountID.clear();
        for (const EmailPrefsAccount& each : std::as_const(m_emailAccounts)) {
            if (each.enabled) {
                m_defaultEmailAccountID = each.id;
                break;
            }
        }
        if (m_defaultEmailAccountID.isEmpty() && !m_emailAccounts.isEmpty())
            m_defaultEmailAccountID = m_emailAccounts.first().id;
    }
    if (m_selectedEmailAccountID == id)
        m_selectedEmailAccountID.reset();
    emit changed();
}

void AccessEmailModel::cancelEmailAccountEditor()
{
    if (m_accountDialogBusy)
        return;
    m_showAccountSheet = false;
    m_accountDraftError.reset();
    emit changed();
}

bool AccessEmailModel::commitEmailAccountDraft()
{
    if (m_accountDialogBusy)
        return false;
    if (const std::optional<QString> error = EmailAccountRules::draftError(m_accountDraft, m_emailAccounts)) {
        m_accountDraftError = error;
        emit changed();
        return false;
    }
    const EmailPrefsAccount account = EmailAccountRules::accountFromDraft(m_accountDraft);
    const auto same = std::find_if(m_emailAccounts.begin(), m_emailAccounts.end(),
                                   [&account](const EmailPrefsAccount& each) { return each.id == account.id; });
    if (same != m_emailAccounts.end())
        *same = account;
    else
        m_emailAccounts.append(account);
    m_accountPasswords.insert(account.id, EmailAccountRules::trimmedText(m_accountDraft.password));
    // What the user typed now stands for the account, whether or not the keychain could be read.
    m_unreadablePasswords.remove(account.id);
    if (m_defaultEmailAccountID.isEmpty())
        m_defaultEmailAccountID = account.id;
    m_selectedEmailAccountID = account.id;
    m_showAccountSheet = false;
    m_accountDraftError.reset();
    emit changed();
    return true;
}

void AccessEmailModel::saveEmailAccounts()
{
    PreferencesViewModel* model = m_viewModel;
    if (m_isSavingEmail || m_passwordsLoading || !model)
        return;
    m_saveError.clear();
    const QList<EmailPrefsAccount> accounts = m_emailAccounts;
    const QHash<QString, QString> passwords = m_accountPasswords;
    const QSet<QString> unreadable = m_unreadablePasswords;
    const QString defaultID = m_defaultEmailAccountID;
    m_accountsSave->run(PaneAction::quietly([this, model, accounts, passwords, unreadable, defaultID](CancelToken token) -> QCoro::Task<> {
        const QString service = EmailAccountRules::kKeychainService;
        QSet<QString> savedIDs;
        for (const EmailPrefsAccount& account : accounts) {
            savedIDs.insert(account.id);
            const QString password = passwords.value(account.id);
            if (!password.isEmpty()) {
                QCoro::Task<bool> saving = keychainSave(service, account.id, password.toUtf8());
                co_await token.task(std::move(saving));
            } else if (!unreadable.contains(account.id)) {
                QCoro::Task<bool> deleting = keychainDelete(service, account.id);
                co_await token.task(std::move(deleting));
            }
        }
        const QString defaultPassword = passwords.value(defaultID);
        if (!defaultID.isEmpty() && savedIDs.contains(defaultID) && !defaultPassword.isEmpty()) {
            QCoro::Task<bool> saving = keychainSave(service, EmailAccountRules::kDefaultPasswordAccount, defaultPassword.toUtf8());
            co_await token.task(std::move(saving));
        }
        const QJsonObject section = EmailAccountRules::emailSectionPayload(accounts, defaultID, passwords);
        const QJsonObject changes{{kEmailAccountsPreference, section}};
        QCoro::Task<bool> writing = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(writing));
        if (saved) {
            // Items of accounts the stored list no longer holds go now, and the default
            // account's item with the last account.
            const QSet<QString> dropped = m_storedAccountIDs - savedIDs;
            for (const QString& id : dropped) {
                QCoro::Task<bool> deleting = keychainDelete(service, id);
                co_await token.task(std::move(deleting));
            }
            if (accounts.isEmpty()) {
                QCoro::Task<bool> deleting = keychainDelete(service, EmailAccountRules::kDefaultPasswordAccount);
                co_await token.task(std::move(deleting));
            }
            m_storedAccountIDs = savedIDs;
        } else {
            m_saveError = EmailAccountRules::paneText("Could not save the email accounts. They are still listed here; try Save "
                                          "Accounts again.");
        }
        m_accountsSaved = saved;
    }));
}

void AccessEmailModel::testDraftConnection()
{
    if (m_accountDialogBusy)
        return;
    if (EmailAccountRules::trimmedText(m_accountDraft.imapHost).isEmpty()
        || EmailAccountRules::trimmedText(m_accountDraft.imapUser).isEmpty()) {
        m_accountDraftError = EmailAccountRules::paneText("Fill IMAP server and username before testing.");
        emit changed();
        return;
    }
    PaneRequest request{"POST", EmailConnectionTest::kPath};
    request.body = EmailConnectionTest::requestBody(m_accountDraft);
    request.timeout = kEmailTestTimeout;
    // Only while the backend has an address: nothing waits for it to start.
    request.waitsForBackend = false;
    m_connectionTest->run([this, request](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> sending = m_connectionTest->send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.sent)
            co_return PaneActionEnd::quiet();
        m_emailTestMessage = EmailConnectionTest::verdict(reply);
        co_return PaneActionEnd::alerting(EmailAccountRules::paneText("Email Test"), *m_emailTestMessage);
    });
}

void AccessEmailModel::dismissEmailTestResult()
{
    if (!m_emailTestResult.shown)
        return;
    m_emailTestResult.dismiss();
    emit changed();
}

void AccessEmailModel::watchSaveEnded(const QString&, bool accepted)
{
    emit changed();
    if (accepted) {
        emit watchSaveFinished(true);
        return;
    }
    m_watchReload->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        // The store has its old values back: show what the backend holds now.
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(reloading));
        loadEmailWatch();
    }));
}
