#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One IMAP account as the access pane lists and stores it (in "_config_email"); its password
// lives in the keychain, service "kavo-imap", account = the id.
struct EmailPrefsAccount
{
    QString id;
    QString label;
    QString imapHost;
    qint64 imapPort = 993;
    QString imapUser;
    bool enabled = true;

    bool operator==(const EmailPrefsAccount&) const = default;

    // The list row's title: the label, else the user name.
    QString displayTitle() const;
    // "user · host:port".
    QString detailLine() const;
};

// The values of the account editor sheet: the port and the password as typed.
struct EmailAccountDraft
{
    QString id;
    QString label;
    QString imapHost;
    QString imapPort = QStringLiteral("993");
    QString imapUser;
    QString password;
    bool enabled = true;

    bool operator==(const EmailAccountDraft&) const = default;

    // A new account's draft: a fresh upper-case UUID as id, port "993", enabled.
    static EmailAccountDraft fresh();
    static EmailAccountDraft editing(const EmailPrefsAccount& account, const QString& password);
};

// The stored accounts section as the pane reads it.
struct StoredEmailAccounts
{
    QList<EmailPrefsAccount> accounts;
    QString defaultAccountID; // already checked against the list: empty, or an id on it
    // Set when the list came from the older single-account form: its password is the
    // keychain item of account "password".
    bool migratedFromSingleAccount = false;
};

namespace EmailAccountRules {

inline const QString kKeychainService = QStringLiteral("kavo-imap");
// The keychain account of the default account's password (the older single-account form).
inline const QString kDefaultPasswordAccount = QStringLiteral("password");
inline constexpr qint64 kDefaultPort = 993;

// A text of the access pane's mail sections, translated in the pane's context.
QString paneText(const char* text);
// An integer, else any number cut to its integer part, else the fallback.
qint64 truncatedInteger(const QJsonValue& value, qint64 fallback);
// Trimmed of white space and line breaks.
QString trimmedText(const QString& text);
// An optional sign and ASCII digits within the 64-bit range; anything else (empty text too) is 993.
qint64 portFromText(const QString& text);
// The first rule the draft breaks, in the order the sheet reports them; nothing when it is fine.
std::optional<QString> draftError(const EmailAccountDraft& draft, const QList<EmailPrefsAccount>& accounts);
// The account a valid draft commits as (trimmed texts, the user as label when none).
EmailPrefsAccount accountFromDraft(const EmailAccountDraft& draft);
// One entry of "accounts"; "password" only when `password` is not empty.
QJsonObject emailAccountPayload(const EmailPrefsAccount& account, const QString& password);
// The whole section a save writes.
QJsonObject emailSectionPayload(const QList<EmailPrefsAccount>& accounts, const QString& defaultAccountID,
                                const QHash<QString, QString>& passwords);
// "email_" and the first 12 hex digits of SHA-256(lower host, U+0000, lower user).
QString legacyEmailAccountID(const QString& host, const QString& user);
// Reads "_config_email" (an empty object when absent), the older single-account form included.
StoredEmailAccounts decodeStoredEmailAccounts(const QJsonObject& section);

} // namespace EmailAccountRules
