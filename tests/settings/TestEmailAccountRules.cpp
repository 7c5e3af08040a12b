#include "app/BackendReply.h"
#include "settings/EmailConnectionTest.h"
#include "settings/EmailPrefsAccount.h"
#include "settings/EmailWatchRule.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

QJsonObject emailRulesObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

EmailPrefsAccount emailRulesAccount(const QString& id, const QString& host, const QString& user)
{
    EmailPrefsAccount account;
    account.id = id;
    account.label = user;
    account.imapHost = host;
    account.imapUser = user;
    return account;
}

} // namespace

// The mail account rules of the access pane: port text, validation, the stored section, the
// migrated id, the watch section and the connection test's body and verdict.
class TestEmailAccountRules : public QObject
{
    Q_OBJECT
private slots:
    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("port");
        QTest::newRow("plain") << "143" << qint64(143);
        QTest::newRow("plus sign") << "+995" << qint64(995);
        QTest::newRow("minus") << "-5" << qint64(-5);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("large") << "70000" << qint64(70000);
        QTest::newRow("empty") << "" << qint64(993);
        QTest::newRow("letters") << "imap" << qint64(993);
        QTest::newRow("leading space") << " 993" << qint64(993);
        QTest::newRow("trailing space") << "143 " << qint64(993);
        QTest::newRow("inner space") << "1 43" << qint64(993);
        QTest::newRow("sign alone") << "+" << qint64(993);
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(993);
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0664\u0663") << qint64(993);
    }
    void portText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, port);
        QCOMPARE(EmailAccountRules::portFromText(text), port);
    }

    void draftValidation_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("fine") << "new" << "imap.example.org" << "me" << "993" << "";
        QTest::newRow("no host") << "new" << "  \n" << "me" << "993" << "IMAP server is required.";
        QTest::newRow("no user") << "new" << "imap.example.org" << " " << "993" << "Email / username is required.";
        QTest::newRow("host before user") << "new" << "" << "" << "0" << "IMAP server is required.";
        QTest::newRow("port zero") << "new" << "h" << "u" << "0" << "Port must be between 1 and 65535.";
        QTest::newRow("port negative") << "new" << "h" << "u" << "-5" << "Port must be between 1 and 65535.";
        QTest::newRow("port too large") << "new" << "h" << "u" << "70000" << "Port must be between 1 and 65535.";
        QTest::newRow("letters are 993") << "new" << "h" << "u" << "abc" << "";
        QTest::newRow("duplicate in other case") << "new" << " IMAP.Example.ORG " << "Alice@Example.org" << "993"
                                                 << "That IMAP account already exists.";
        QTest::newRow("itself is no duplicate") << "a1" << "imap.example.org" << "alice@example.org" << "993" << "";
    }
    void draftValidation()
    {
        QFETCH(QString, id);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, port);
        QFETCH(QString, error);
        EmailAccountDraft draft = EmailAccountDraft::fresh();
        draft.id = id;
        draft.imapHost = host;
        draft.imapUser = user;
        draft.imapPort = port;
        const QList<EmailPrefsAccount> accounts{emailRulesAccount("a1", "imap.example.org", "alice@example.org")};
        QCOMPARE(EmailAccountRules::draftError(draft, accounts).value_or(QString()), error);
    }

    void committedAccountAndPayload()
    {
        EmailAccountDraft draft = EmailAccountDraft::fresh();
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(draft.id).hasMatch());
        QCOMPARE(draft.imapPort, QStringLiteral("993"));
        QVERIFY(draft.enabled);
        draft.label = "   ";
        draft.imapHost = " imap.example.org\n";
        draft.imapUser = " me@example.org ";
        draft.imapPort = "+995";
        const EmailPrefsAccount account = EmailAccountRules::accountFromDraft(draft);
        QCOMPARE(account.label, QStringLiteral("me@example.org"));
        QCOMPARE(account.imapHost, QStringLiteral("imap.example.org"));
        QCOMPARE(account.imapPort, qint64(995));
        QCOMPARE(account.detailLine(), QStringLiteral("me@example.org \u00b7 imap.example.org:995"));
        QCOMPARE(EmailAccountRules::emailAccountPayload(account, QString()),
                 emailRulesObject(QByteArray("{\"id\":\"") + draft.id.toUtf8()
                                  + "\",\"label\":\"me@example.org\",\"imap_host\":\"imap.example.org\","
                                    "\"imap_port\":995,\"imap_user\":\"me@example.org\",\"enabled\":true}"));
        QCOMPARE(EmailAccountRules::emailAccountPayload(account, "pw").value("password").toString(), QStringLiteral("pw"));
        const QJsonObject section = EmailAccountRules::emailSectionPayload({account}, account.id, {{account.id, "pw"}});
        QCOMPARE(section.value("schema_version").toInt(), 2);
        QCOMPARE(section.value("default_account_id").toString(), account.id);
        QCOMPARE(section.value("accounts").toArray().size(), 1);
    }

    void storedSection_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("defaultID");
        QTest::addColumn<qint64>("firstPort");
        QTest::addColumn<bool>("firstEnabled");
        QTest::newRow("missing") << QByteArray("{}") << QStringList() << "" << qint64(0) << true;
        QTest::newRow("default names no account") << QByteArray(R"({"default_account_id":"zz","accounts":[{"id":"a"},{"id":"b"}]})")
                                                  << QStringList{"a", "b"} << "a" << qint64(993) << true;
        QTest::newRow("stored default") << QByteArray(R"({"default_account_id":"b","accounts":[{"id":" a "},{"id":"b"}]})")
                                        << QStringList{"a", "b"} << "b" << qint64(993) << true;
        QTest::newRow("entries without id dropped")
            << QByteArray(R"({"accounts":[{"id":""},{"label":"x"},{"id":7},{"id":"c","imap_port":993.7,"enabled":false}]})")
            << QStringList{"c"} << "c" << qint64(993) << false;
        QTest::newRow("port as text") << QByteArray(R"({"accounts":[{"id":"d","imap_port":"143"}]})") << QStringList{"d"} << "d"
                                      << qint64(993) << true;
        QTest::newRow("port as number") << QByteArray(R"({"accounts":[{"id":"d","imap_port":143}]})") << QStringList{"d"} << "d"
                                        << qint64(143) << true;
        QTest::newRow("one non-object entry") << QByteArray(R"({"accounts":[{"id":"a"},3]})") << QStringList() << "" << qint64(0)
                                              << true;
    }
    void storedSection()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ids);
        QFETCH(QString, defaultID);
        QFETCH(qint64, firstPort);
        QFETCH(bool, firstEnabled);
        const StoredEmailAccounts stored = EmailAccountRules::decodeStoredEmailAccounts(emailRulesObject(json));
        QStringList shown;
        for (const EmailPrefsAccount& account : stored.accounts)
            shown << account.id;
        QCOMPARE(shown, ids);
        QCOMPARE(stored.defaultAccountID, defaultID);
        QVERIFY(!stored.migratedFromSingleAccount);
        if (!stored.accounts.isEmpty()) {
            QCOMPARE(stored.accounts.first().imapPort, firstPort);
            QCOMPARE(stored.accounts.first().enabled, firstEnabled);
        }
    }

    void singleAccountFormIsMigrated()
    {
        const StoredEmailAccounts stored = EmailAccountRules::decodeStoredEmailAccounts(
            emailRulesObject(R"({"imap_user":" Me@Example.org ","imap_port":143})"));
        QCOMPARE(stored.accounts.size(), 1);
        QVERIFY(stored.migratedFromSingleAccount);
        const EmailPrefsAccount& account = stored.accounts.first();
        QCOMPARE(account.label, QStringLiteral("Me@Example.org"));
        QCOMPARE(account.imapHost, QString());
        QCOMPARE(account.imapPort, qint64(143));
        QVERIFY(QRegularExpression("^email_[0-9a-f]{12}$").match(account.id).hasMatch());
        // SHA-256 of "\0me@example.org" (empty host, lower-cased user).
        QCOMPARE(account.id, EmailAccountRules::legacyEmailAccountID("", "me@example.org"));
        QCOMPARE(EmailAccountRules::legacyEmailAccountID("IMAP.example.org", "ME"),
                 EmailAccountRules::legacyEmailAccountID("imap.example.org", "me"));
        QCOMPARE(EmailAccountRules::legacyEmailAccountID("h", "u"), QStringLiteral("email_7013fb966e95"));
    }

    void watchSection_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QStringList>("summaries");
        QTest::newRow("missing") << QByteArray("{}") << false << qint64(5) << QStringList();
        QTest::newRow("enabled as 1") << QByteArray(R"({"enabled":1})") << true << qint64(5) << QStringList();
        QTest::newRow("enabled as text") << QByteArray(R"({"enabled":"true"})") << false << qint64(5) << QStringList();
        QTest::newRow("max cut") << QByteArray(R"({"max_per_cycle":7.9})") << false << qint64(7) << QStringList();
        QTest::newRow("max as text") << QByteArray(R"({"max_per_cycle":"9"})") << false << qint64(5) << QStringList();
        QTest::newRow("max negative") << QByteArray(R"({"max_per_cycle":-3})") << false << qint64(-3) << QStringList();
        QTest::newRow("rules")
            << QByteArray(R"({"rules":[{"id":"1","sender_contains":"alice"},{"sender_contains":"x"},)"
                          R"({"id":"2","sender_contains":"a","subject_contains":"b"},{"id":"3","label":"Rent","sender_contains":"z"},)"
                          R"({"id":"4","label":7}]})")
            << false << qint64(5)
            << QStringList{QString::fromUtf8("from \u201calice\u201d"),
                           QString::fromUtf8("from \u201ca\u201d \u00b7 subject \u201cb\u201d"), "Rent", ""};
        QTest::newRow("one non-object rule") << QByteArray(R"({"rules":[{"id":"1","label":"x"},"y"]})") << false << qint64(5)
                                             << QStringList();
    }
    void watchSection()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enabled);
        QFETCH(qint64, max);
        QFETCH(QStringList, summaries);
        const EmailWatchConfig config = decodeEmailWatchConfig(emailRulesObject(json));
        QCOMPARE(config.enabled, enabled);
        QCOMPARE(config.maxPerCycle, max);
        QStringList shown;
        for (const EmailWatchRule& rule : config.rules)
            shown << rule.summary();
        QCOMPARE(shown, summaries);
    }

    void connectionTestBody()
    {
        EmailAccountDraft draft = EmailAccountDraft::fresh();
        draft.imapHost = " imap.example.org ";
        draft.imapUser = "me\n";
        draft.imapPort = "0";
        draft.password = "   ";
        QJsonObject body = EmailConnectionTest::requestBody(draft);
        QCOMPARE(body.value("imap_port").toInteger(), 0);
        QCOMPARE(body.value("imap_host").toString(), QStringLiteral("imap.example.org"));
        QCOMPARE(body.value("imap_user").toString(), QStringLiteral("me"));
        QCOMPARE(body.value("account_id").toString(), draft.id);
        QVERIFY(!body.contains("password"));
        draft.imapPort = "";
        draft.password = " pw ";
        body = EmailConnectionTest::requestBody(draft);
        QCOMPARE(body.value("imap_port").toInteger(), 993);
        QCOMPARE(body.value("password").toString(), QStringLiteral("pw"));
    }

    void connectionTestVerdict_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("transport failure") << 0 << QByteArray() << "Request failed.";
        QTest::newRow("ok") << 200 << QByteArray(R"({"ok":true})") << "Connection successful.";
        QTest::newRow("error text") << 200 << QByteArray(R"({"ok":false,"error":"Login failed"})") << "Login failed";
        QTest::newRow("error on 500") << 500 << QByteArray(R"({"error":"boom"})") << "boom";
        QTest::newRow("no error text") << 200 << QByteArray(R"({"ok":false})") << "Unknown error.";
        QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok":"true"})") << "Unknown error.";
        QTest::newRow("html page") << 502 << QByteArray("<html>bad gateway</html>") << "Request failed.";
        QTest::newRow("array") << 200 << QByteArray("[]") << "Request failed.";
    }
    void connectionTestVerdict()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, verdict);
        BackendReply reply;
        if (status) {
            reply.sent = true;
            reply.status = status;
            reply.data = body;
        }
        QCOMPARE(EmailConnectionTest::verdict(reply), verdict);
    }
};

KAVO_TEST(TestEmailAccountRules)
#include "TestEmailAccountRules.moc"
