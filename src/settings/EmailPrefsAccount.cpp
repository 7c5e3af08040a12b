#include "settings/EmailPrefsAccount.h"

#include "platform/JsonMembers.h"
#include "platform/Sha256HexDigits.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

QString EmailPrefsAccount::displayTitle() const
{
    return label.isEmpty() ? imapUser : label;
}

QString EmailPrefsAccount::detailLine() const
{
    return imapUser + QStringLiteral(" \u00b7 ") + imapHost + QLatin1Char(':') + QString::number(imapPort);
}

EmailAccountDraft EmailAccountDraft::fresh()
{
    EmailAccountDraft draft;
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return draft;
}

EmailAccountDraft EmailAccountDraft::editing(const EmailPrefsAccount& account, const QString& password)
{
    EmailAccountDraft draft;
    draft.id = account.id;
    draft.label = account.label;
    draft.imapHost = account.imapHost;
    draft.imapPort = QString::number(account.imapPort);
    draft.imapUser = account.imapUser;
    draft.password = password;
    draft.enabled = account.enabled;
    return draft;
}

namespace EmailAccountRules {

QString paneText(const char* text)
{
    return QCoreApplication::translate("AccessPrefsPane", text);
}

qint64 truncatedInteger(const QJsonValue& value, qint64 fallback)
{
    if (!value.isDouble())
        return fallback;
    const double cut = std::trunc(value.toDouble());
    // Beyond the 64-bit range there is no integer part to keep.
    if (!(cut >= -9.2e18 && cut <= 9.2e18))
        return fallback;
    return qint64(cut);
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}

qint64 portFromText(const QString& text)
{
    static const QRegularExpression signedDigits(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    bool ok = false;
    const qint64 value = signedDigits.match(text).hasMatch() ? text.toLongLong(&ok) : kDefaultPort;
    return ok ? value : kDefaultPort;
}

std::optional<QString> draftError(const EmailAccountDraft& draft, const QList<EmailPrefsAccount>& accounts)
{
    const QString host = trimmedText(draft.imapHost);
    const QString user = trimmedText(draft.imapUser);
    if (host.isEmpty())
        return paneText("IMAP server is required.");
    if (user.isEmpty())
        return paneText("Email / username is required.");
    const qint64 port = portFromText(draft.imapPort);
    if (port < 1 || port > 65535)
        return paneText("Port must be between 1 and 65535.");
    for (const EmailPrefsAccount& other : accounts) {
        if (other.id != draft.id && other.imapHost.compare(host, Qt::CaseInsensitive) == 0
            && other.imapUser.compare(user, Qt::CaseInsensitive) == 0)
            return paneText("That IMAP account already exists.");
    }
    return std::nullopt;
}

EmailPrefsAccount accountFromDraft(const EmailAccountDraft& draft)
{
    EmailPrefsAccount account;
    account.id = draft.id;
    account.imapHost = trimmedText(draft.imapHost);
    account.imapUser = trimmedText(draft.imapUser);
    const QString label = trimmedText(draft.label);
    account.label = label.isEmpty() ? account.imapUser : label;
    account.imapPort = portFromText(draft.imapPort);
    account.enabled = draft.enabled;
    return account;
}

QJsonObject emailAccountPayload(const EmailPrefsAccount& account, const QString& password)
{
    QJsonObject entry{
        {QStringLiteral("id"), account.id},
        {QStringLiteral("label"), trimmedText(account.label)},
        {QStringLiteral("imap_host"), trimmedText(account.imapHost)},
        {QStringLiteral("imap_port"), account.imapPort},
        {QStringLiteral("imap_user"), trimmedText(account.imapUser)},
        {QStringLiteral("enabled"), account.enabled},
    };
    if (!password.isEmpty())
        entry.insert(QStringLiteral("password"), password);
    return entry;
}

QJsonObject emailSectionPayload(const QList<EmailPrefsAccount>& accounts, const QString& defaultAccountID,
                                const QHash<QString, QString>& passwords)
{
    QJsonArray entries;
    for (const EmailPrefsAccount& account : accounts)
        entries.append(emailAccountPayload(account, passwords.value(account.id)));
    return QJsonObject{
        {QStringLiteral("schema_version"), 2},
        {QStringLiteral("default_account_id"), defaultAccountID},
        {QStringLiteral("accounts"), entries},
    };
}

QString legacyEmailAccountID(const QString& host, const QString& user)
{
    const QString joined = host.toLower() + QChar(u'\0') + user.toLower();
    const QByteArray digest = QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("email_") + sha256HexDigits(digest).join(QString()).left(12);
}

StoredEmailAccounts decodeStoredEmailAccounts(const QJsonObject& section)
{
    StoredEmailAccounts stored;
    const QString storedDefault = stringMember(section, QStringLiteral("default_account_id"));
    const QJsonValue accountsValue = section.value(QStringLiteral("accounts"));
    bool everyEntryAnObject = accountsValue.isArray();
    for (const QJsonValue& entry : accountsValue.toArray())
        everyEntryAnObject = everyEntryAnObject && entry.isObject();
    if (everyEntryAnObject) {
        for (const QJsonValue& entryValue : accountsValue.toArray()) {
            const QJsonObject entry = entryValue.toObject();
            EmailPrefsAccount account;
            account.id = trimmedText(stringMember(entry, QStringLiteral("id")));
            if (account.id.isEmpty())
                continue;
            account.label = stringMember(entry, QStringLiteral("label"));
            account.imapHost = stringMember(entry, QStringLiteral("imap_host"));
            account.imapUser = stringMember(entry, QStringLiteral("imap_user"));
            account.imapPort = truncatedInteger(entry.value(QStringLiteral("imap_port")), kDefaultPort);
            account.enabled = boolMember(entry, QStringLiteral("enabled"), true);
            stored.accounts.append(account);
        }
    }
    if (stored.accounts.isEmpty()) {
        const QString host = trimmedText(stringMember(section, QStringLiteral("imap_host")));
        const QString user = trimmedText(stringMember(section, QStringLiteral("imap_user")));
        if (!host.isEmpty() || !user.isEmpty()) {
            EmailPrefsAccount account;
            account.id = legacyEmailAccountID(host, user);
            account.label = user.isEmpty() ? host : user;
            account.imapHost = host;
            account.imapUser = user;
            account.imapPort = truncatedInteger(section.value(QStringLiteral("imap_port")), kDefaultPort);
            stored.accounts.append(account);
            stored.migratedFromSingleAccount = true;
        }
    }
    for (const EmailPrefsAccount& account : std::as_const(stored.accounts))
        if (!storedDefault.isEmpty() && account.id == storedDefault)
            stored.defaultAccountID = storedDefault;
    if (stored.defaultAccountID.isEmpty() && !stored.accounts.isEmpty())
        stored.defaultAccountID = stored.accounts.first().id;
    return stored;
}

} // namespace EmailAccountRules
