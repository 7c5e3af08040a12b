#include "platform/Keychain.h"
#include "support/PrivateKeyring.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariant>

#include <cstdio>

namespace {

const QByteArray kProbeSecret = "probe-secret-7f3a9c";

template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Child mode: one save and one read against whatever the environment offers, then a report line.
void runProbe()
{
    const Keychain::Outcome saved = await(Keychain::save(QStringLiteral("kavo-probe"), QStringLiteral("acct"), kProbeSecret));
    const std::optional<QByteArray> read = await(keychainRead(QStringLiteral("kavo-probe"), QStringLiteral("acct")));
    bool plaintext = false;
    QDirIterator files(QDir::homePath() + "/..", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(kProbeSecret))
            plaintext = true;
    }
    std::printf("KEYCHAIN-PROBE status=%d read=%d plaintext=%d message=%s\n", int(saved.status), read.has_value() ? 1 : 0,
                plaintext ? 1 : 0, qPrintable(saved.message));
    std::fflush(stdout);
}

const QString kReplacedService = QStringLiteral("kavo-replace");
const QByteArray kEarlierSecret = "earlier-secret";
const QByteArray kNewSecret = "new-secret";

// Child mode, on a keyring of its own (its default collection may be locked): an earlier item
// of the kind KAVO_KEYCHAIN_EARLIER names ("session": binary data in the session collection,
// "text": stored as text in the default collection), the default collection locked when
// KAVO_KEYCHAIN_LOCKED is 1, then one save over it; a report line.
void runReplaceProbe()
{
    PrivateKeyring keyring;
    if (!keyring.start()) {
        std::printf("KEYCHAIN-REPLACE no keyring\n");
        return;
    }
    const bool asText = qEnvironmentVariable("KAVO_KEYCHAIN_EARLIER") == u"text";
    QStringList arguments{QStringLiteral("store"), QStringLiteral("--label=earlier")};
    if (!asText)
        arguments << QStringLiteral("--collection=/org/freedesktop/secrets/collection/session");
    arguments << QStringLiteral("user") << QStringLiteral("acct") << QStringLiteral("server") << kReplacedService
              << QStringLiteral("type") << (asText ? QStringLiteral("plaintext") : QStringLiteral("base64"));
    QProcess store;
    store.start(QStringLiteral("secret-tool"), arguments);
    store.write(asText ? kEarlierSecret : kEarlierSecret.toBase64());
    store.closeWriteChannel();
    if (!store.waitForFinished(15000) || store.exitCode() != 0) {
        std::printf("KEYCHAIN-REPLACE no earlier item: %s\n", store.readAllStandardError().constData());
        return;
    }
    const auto service = [](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call);
    };
    if (qEnvironmentVariableIntValue("KAVO_KEYCHAIN_LOCKED") == 1) {
        const QDBusMessage alias = service(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        const QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(alias.arguments().value(0));
        const QDBusMessage locked = service(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
        if (locked.type() != QDBusMessage::ReplyMessage) {
            std::printf("KEYCHAIN-REPLACE not locked: %s\n", qPrintable(locked.errorMessage()));
            return;
        }
    }
    const Keychain::Outcome saved = await(Keychain::save(kReplacedService, QStringLiteral("acct"), kNewSecret));
    const std::optional<QByteArray> read = await(keychainRead(kReplacedService, QStringLiteral("acct")));
    QProcess search;
    search.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                                 kReplacedService, QStringLiteral("user"), QStringLiteral("acct")});
    search.waitForFinished(15000);
    const QString listing = QString::fromUtf8(search.readAllStandardOutput());
    std::printf("KEYCHAIN-REPLACE saved=%d read=%s items=%d\n", saved.ok() ? 1 : 0, read ? read->constData() : "(none)",
                int(listing.count(QRegularExpression(QStringLiteral("^\\[/"), QRegularExpression::MultilineOption))));
    std::fflush(stdout);
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIntValue("KAVO_KEYCHAIN_PROBE") == 1) {
            runProbe();
            QSKIP("probe run");
        }
        if (qEnvironmentVariableIntValue("KAVO_KEYCHAIN_PROBE") == 2) {
            runReplaceProbe();
            QSKIP("probe run");
        }
        QVERIFY2(m_keyring.start(), "could not start a private gnome-keyring-daemon");
        QVERIFY2(PrivateKeyring::secretServiceOnBus(), "no Secret Service on the session bus");
    }

    void saveReadDelete()
    {
        const QString service = uniqueService();
        const QByteArray secret("pa\0ss w\xc3\xb6rd\n", 12);
        QVERIFY(await(keychainSave(service, "acct", secret)));
        QCOMPARE(await(keychainRead(service, "acct")), std::optional(secret));
        QVERIFY(await(keychainDelete(service, "acct")));
        QCOMPARE(await(keychainRead(service, "acct")), std::optional<QByteArray>());
    }

    void savingTwiceKeepsOneItemWithSecondValue()
    {
        const QString service = uniqueService();
        QVERIFY(await(keychainSave(service, "acct", "first")));
        QVERIFY(await(keychainSave(service, "acct", "second")));
        QCOMPARE(await(keychainRead(service, "acct")), std::optional<QByteArray>("second"));
        QCOMPARE(itemCount(service, "acct"), 1);
        QVERIFY(await(keychainDelete(service, "acct")));
        QCOMPARE(itemCount(service, "acct"), 0);
    }

    // A save writes before it removes: the earlier item stays until the new one is stored, and
    // then no other item of that name is left for a read to find first.
    void earlierItemGoesOnlyOnceTheNewOneIsStored_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("report");
        QTest::newRow("the keyring refuses the save") << "session" << true << "saved=0 read=earlier-secret items=1";
        QTest::newRow("earlier item in another collection") << "session" << false << "saved=1 read=new-secret items=1";
        QTest::newRow("earlier item stored as text") << "text" << false << "saved=1 read=new-secret items=1";
    }
    void earlierItemGoesOnlyOnceTheNewOneIsStored()
    {
        QFETCH(QString, earlier);
        QFETCH(bool, locked);
        QFETCH(QString, report);
        // A keyring of its own in a child: locking a collection must not reach the other tests'.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("KAVO_TEST_KEYRING");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("KAVO_KEYCHAIN_PROBE", "2");
        env.insert("KAVO_KEYCHAIN_EARLIER", earlier);
        env.insert("KAVO_KEYCHAIN_LOCKED", locked ? "1" : "0");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"TestKeychain"});
        QVERIFY(child.waitForFinished(90000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QRegularExpressionMatch line = QRegularExpression("KEYCHAIN-REPLACE (.*)").match(out);
        QVERIFY2(line.hasMatch(), qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
        QCOMPARE(line.captured(1).trimmed(), report);
    }

    void missingItem()
    {
        const QString service = uniqueService();
        const Keychain::ReadOutcome read = await(Keychain::read(service, "nobody"));
        QCOMPARE(read.status, Keychain::Status::NotFound);
        QVERIFY(!read.data);
        QVERIFY(!await(keychainDelete(service, "nobody")));
        QCOMPARE(await(Keychain::remove(service, "nobody")).status, Keychain::Status::NotFound);
    }

    void itemsAreKeyedByServiceAndAccount()
    {
        // The services the application uses, with test accounts.
        const QString imapAccount = "test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(await(keychainSave("kavo-imap", imapAccount, "imap-pass")));
        QVERIFY(await(keychainSave("kavo-discord", imapAccount, "bot-token")));
        QCOMPARE(await(keychainRead("kavo-imap", imapAccount)), std::optional<QByteArray>("imap-pass"));
        QCOMPARE(await(keychainRead("kavo-discord", imapAccount)), std::optional<QByteArray>("bot-token"));
        QCOMPARE(await(keychainRead("kavo-imap", imapAccount + "-other")), std::optional<QByteArray>());
        QVERIFY(await(keychainDelete("kavo-imap", imapAccount)));
        QCOMPARE(await(keychainRead("kavo-discord", imapAccount)), std::optional<QByteArray>("bot-token"));
        QVERIFY(await(keychainDelete("kavo-discord", imapAccount)));
    }

    void failsClearlyWithoutSecretService_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("no session bus") << false;
        QTest::newRow("bus without a Secret Service") << true;
    }

    void failsClearlyWithoutSecretService()
    {
        QFETCH(bool, withBus);
        QProcess bus;
        QTemporaryDir configDir;
        QString address = QStringLiteral("unix:path=%1/no-bus-here").arg(configDir.path());
        if (withBus) {
            // A bare bus: no activatable services, so nothing can start a keyring on it.
            QFile config(configDir.filePath("bus.conf"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=" + configDir.path().toUtf8() + "</listen>"
                         "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            address = startBus(bus, {"--config-file=" + config.fileName()});
            QVERIFY(!address.isEmpty());
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("KAVO_KEYCHAIN_PROBE", "1");
        env.remove("KAVO_TEST_KEYRING");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"TestKeychain"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QByteArray err = child.readAllStandardError();
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished();
        }
        const QRegularExpressionMatch match =
            QRegularExpression("KEYCHAIN-PROBE status=(\\d+) read=(\\d) plaintext=(\\d) message=(.*)").match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out + err));
        QCOMPARE(match.captured(1).toInt(), int(Keychain::Status::Unavailable));
        QCOMPARE(match.captured(2), QStringLiteral("0"));
        QCOMPARE(match.captured(3), QStringLiteral("0")); // no plaintext fallback anywhere under the home
        QVERIFY2(match.captured(4).startsWith(QStringLiteral("No Secret Service is available")), qPrintable(match.captured(4)));
        QVERIFY(!err.contains(kProbeSecret) && !out.toUtf8().contains(kProbeSecret)); // the secret is never logged
    }

private:
    static QString uniqueService() { return "kavo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // Items of the service and account, counted by the Secret Service's own command-line client.
    static int itemCount(const QString& service, const QString& account)
    {
        QProcess search;
        search.start("secret-tool", {"search", "--all", "server", service, "user", account});
        if (!search.waitForFinished(15000))
            return -1;
        const QString listing = QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
        return int(listing.count(QRegularExpression("^\\[/", QRegularExpression::MultilineOption)));
    }

    static QString startBus(QProcess& bus, const QStringList& extraArgs)
    {
        bus.start("dbus-daemon", QStringList{"--nofork", "--print-address=1"} + extraArgs);
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000))
            return {};
        return QString::fromUtf8(bus.readLine()).trimmed();
    }

    PrivateKeyring m_keyring;
};

KAVO_OWN_PROCESS_TEST(TestKeychain)
#include "TestKeychain.moc"
