#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/Keychain.h"
#include "platform/Notifications.h"
#include "settings/AccessEmailAccountSheet.h"
#include "settings/AccessEmailModel.h"
#include "settings/AccessEmailSection.h"
#include "settings/AccessPrefsPane.h"
#include "ShotAppearance.h"
#include "support/RefusingPort.h"
#include "support/PrivateKeyring.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace {

const QString kImapUser = QStringLiteral("me@example.org");
const QString kImapPassword = QStringLiteral("right horse 7c1e");

QString imapFixture(const QString& name)
{
    return StandinBackend::backendDirectory() + QStringLiteral("/tests/fixtures/") + name;
}

template<typename T>
T awaitEmailTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Just enough IMAP for a login: greeting, CAPABILITY, STARTTLS (with the test certificate),
// LOGIN and LOGOUT. Counts the logins it saw over TLS.
class AccessEmailFakeImap : public QTcpServer
{
public:
    AccessEmailFakeImap()
    {
        QFile cert(imapFixture("imap_test_cert.pem"));
        QFile key(imapFixture("imap_test_key.pem"));
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            m_certificate = QSslCertificate(cert.readAll());
            m_key = QSslKey(key.readAll(), QSsl::Rsa);
        }
        listen(QHostAddress::LocalHost);
    }

    int logins = 0;
    int plainLogins = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { serve(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->write("* OK fake IMAP ready\r\n");
    }

private:
    void serve(QSslSocket* socket)
    {
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            const QString tag = line.section(u' ', 0, 0);
            const QString command = line.section(u' ', 1, 1).toUpper();
            const bool tls = socket->isEncrypted();
            if (command == QLatin1String("CAPABILITY")) {
                socket->write(tls ? "* CAPABILITY IMAP4rev1\r\n" : "* CAPABILITY IMAP4rev1 STARTTLS\r\n");
                socket->write((tag + " OK done\r\n").toUtf8());
            } else if (command == QLatin1String("STARTTLS")) {
                socket->write((tag + " OK begin TLS\r\n").toUtf8());
                socket->startServerEncryption();
            } else if (command == QLatin1String("LOGIN")) {
                QStringList words;
                const QRegularExpression word(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"|(\\S+)"));
                for (auto it = word.globalMatch(line.section(u' ', 2)); it.hasNext();) {
                    const QRegularExpressionMatch match = it.next();
                    words << (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
                }
                ++logins;
                if (!tls)
                    ++plainLogins;
                const bool good = words.size() == 2 && words[0] == kImapUser && words[1] == kImapPassword;
                socket->write((tag + (good ? " OK LOGIN completed\r\n" : " NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"))
                                  .toUtf8());
            } else if (command == QLatin1String("LOGOUT")) {
                socket->write(("* BYE\r\n" + tag + " OK bye\r\n").toUtf8());
                socket->disconnectFromHost();
                return;
            } else {
                socket->write((tag + " BAD unknown\r\n").toUtf8());
            }
        }
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
};

// The access pane's Email section against the stand-in, a private keyring and a fake IMAP server.
class TestAccessEmailSection : public QObject
{
    Q_OBJECT
private:
    PrivateKeyring m_keyring;
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    void loadInto(PreferencesViewModel& model)
    {
        model.setBackend(m_endpoint.get());
        QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        model.loadPreferences(m_endpoint.get());
        QVERIFY(loaded.wait(20000));
    }

    QJsonObject stored(const QString& key)
    {
        PreferencesViewModel reader;
        loadInto(reader);
        return reader.preferenceValue(key);
    }

    // Writes preference keys straight to the stand-in, as another client would.
    void seed(const QJsonObject& changes)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(m_backend.baseUrl().resolved(QUrl(QStringLiteral("preferences"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Auth-Token", m_backend.token().toUtf8());
        QNetworkReply* reply = manager.post(request, QJsonDocument(changes).toJson());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }

    static std::optional<QByteArray> keychainItem(const QString& account)
    {
        return awaitEmailTask(keychainRead(QStringLiteral("kavo-imap"), account));
    }

    static void fillSheet(AccessEmailAccountSheet* sheet, const QString& host, const QString& port, const QString& user,
                          const QString& password)
    {
        for (auto [field, text] : {std::pair{sheet->hostField(), host}, std::pair{sheet->portField(), port},
                                   std::pair{sheet->userField(), user}, std::pair{sheet->passwordField(), password}}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, text);
        }
    }

    static void selectRow(AccessEmailSection* section, int row)
    {
        section->accountList()->item(row)->setSelected(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_keyring.start(), "no Secret Service for the test");
        // The fake server's certificate stands in for the system's trusted ones.
        qputenv("SSL_CERT_FILE", imapFixture("imap_test_cert.pem").toUtf8());
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void accountsAreAddedSavedAndRemoved()
    {
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        AccessEmailSection* section = pane.emailSection();
        AccessEmailModel* email = pane.email();
        QVERIFY(!section->placeholder()->isHidden());
        QVERIFY(!section->removeButton()->isEnabled());

        section->addButton()->click();
        AccessEmailAccountSheet* sheet = section->accountSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Add Email Account"));
        QCOMPARE(sheet->portField()->text(), QStringLiteral("993"));
        fillSheet(sheet, "", "993", kImapUser, kImapPassword);
        sheet->commitButton()->click();
        QCOMPARE(sheet->errorLine()->text(), QStringLiteral("IMAP server is required."));
        QVERIFY(section->accountSheet()); // stays open, keeps what was typed
        QCOMPARE(sheet->userField()->text(), kImapUser);
        fillSheet(sheet, "imap.example.org", "+995", kImapUser, kImapPassword);
        QTest::keyClicks(sheet->labelField(), "Work");
        sheet->commitButton()->click();
        QTRY_VERIFY(!section->accountSheet());
        QCOMPARE(email->emailAccounts().size(), 1);
        const QString firstID = email->emailAccounts().first().id;
        QCOMPARE(email->emailAccounts().first().imapPort, qint64(995));
        QCOMPARE(email->defaultEmailAccountID(), firstID);
        QVERIFY(section->placeholder()->isHidden());
        QVERIFY(section->accountList()->itemWidget(section->accountList()->item(0))
                    ->findChild<QLabel*>("AccessEmailDefaultBadge"));

        // A second account, then a duplicate in other letter case is refused.
        section->addButton()->click();
        fillSheet(section->accountSheet(), "imap.example.net", "993", "other@example.net", "");
        section->accountSheet()->commitButton()->click();
        QTRY_VERIFY(!section->accountSheet());
        section->addButton()->click();
        fillSheet(section->accountSheet(), "IMAP.example.ORG", "993", kImapUser.toUpper(), "x");
        section->accountSheet()->commitButton()->click();
        QCOMPARE(section->accountSheet()->errorLine()->text(), QStringLiteral("That IMAP account already exists."));
        section->accountSheet()->cancelButton()->click();
        QTRY_VERIFY(!section->accountSheet());
        QCOMPARE(email->emailAccounts().size(), 2);
        const QString secondID = email->emailAccounts().last().id;

        QSignalSpy saved(email, &AccessEmailModel::accountsSaveFinished);
        section->saveButton()->click();
        QVERIFY(section->saveButton()->text() == QStringLiteral("Saving\u2026") || !saved.isEmpty());
        QVERIFY(saved.wait(20000) || !saved.isEmpty());
        QCOMPARE(saved.last().first().toBool(), true);
        QCOMPARE(keychainItem(firstID), std::optional<QByteArray>(kImapPassword.toUtf8()));
        QCOMPARE(keychainItem("password"), std::optional<QByteArray>(kImapPassword.toUtf8()));
        QCOMPARE(keychainItem(secondID), std::optional<QByteArray>());
        const QJsonObject section1 = stored("_config_email");
        QCOMPARE(section1.value("default_account_id").toString(), firstID);
        const QJsonArray accounts = section1.value("accounts").toArray();
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].toObject().value("label").toString(), QStringLiteral("Work"));
        QCOMPARE(accounts[0].toObject().value("imap_port").toInt(), 995);
        QCOMPARE(accounts[0].toObject().value("password_set").toBool(), true);
        QVERIFY(!accounts[0].toObject().contains("password"));
        QCOMPARE(accounts[1].toObject().value("password_set").toBool(), false);
        // The application wrote the password nowhere but the keyring (the stand-in keeps the
        // copy the save sends in its own 0600 preferences file).
        const QString prefsFile = QDir::homePath() + "/.kavo/app_prefs.json";
        QCOMPARE(QFile(prefsFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (path != prefsFile && file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(kImapPassword.toUtf8()), qPrintable(path));
        }

        // A fresh pane reads the passwords back from the keyring; editing shows it.
        PreferencesViewModel model2;
        loadInto(model2);
        AccessPrefsPane pane2(&model2, PreferencesEnvironment{});
        QSignalSpy passwords(pane2.email(), &AccessEmailModel::passwordsLoaded);
        pane2.show();
        QVERIFY(passwords.wait(20000) || !passwords.isEmpty());
        QCOMPARE(pane2.email()->accountPasswords().value(firstID), kImapPassword);
        selectRow(pane2.emailSection(), 0);
        QVERIFY(pane2.emailSection()->editButton()->isEnabled());
        pane2.emailSection()->editButton()->click();
        QVERIFY(pane2.emailSection()->accountSheet());
        QCOMPARE(pane2.emailSection()->accountSheet()->titleLabel()->text(), QStringLiteral("Edit Email Account"));
        QCOMPARE(pane2.emailSection()->accountSheet()->passwordField()->text(), kImapPassword);
        QCOMPARE(pane2.emailSection()->accountSheet()->portField()->text(), QStringLiteral("995"));
        pane2.emailSection()->accountSheet()->reject();
        QTRY_VERIFY(!pane2.emailSection()->accountSheet());

        // Removal asks first, and the keyring item stays until a save drops the account.
        selectRow(section, 0);
        section->removeButton()->click();
        QMessageBox* confirm = section->removeConfirmation();
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Remove selected account?"));
        QPushButton* removeButton = nullptr;
        for (QAbstractButton* button : confirm->buttons())
            if (button->text() == QStringLiteral("Remove Account"))
                removeButton = qobject_cast<QPushButton*>(button);
        QVERIFY(removeButton);
        removeButton->click();
        QTRY_COMPARE(email->emailAccounts().size(), 1);
        QCOMPARE(email->defaultEmailAccountID(), secondID);
        QCOMPARE(keychainItem(firstID), std::optional<QByteArray>(kImapPassword.toUtf8()));
        // A reload before saving brings it back, with its password.
        QSignalSpy reread(email, &AccessEmailModel::passwordsLoaded);
        pane.refreshPreferences();
        QVERIFY(reread.wait(20000));
        QCOMPARE(email->emailAccounts().size(), 2);
        QCOMPARE(email->accountPasswords().value(firstID), kImapPassword);

        // Remove both and save: the items go, the default's item with the last account.
        for (int i = 0; i < 2; ++i) {
            selectRow(section, 0);
            email->removeSelectedEmailAccount();
        }
        QVERIFY(!section->placeholder()->isHidden());
        QCOMPARE(email->defaultEmailAccountID(), QString());
        email->saveEmailAccounts();
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), true);
        QCOMPARE(keychainItem(firstID), std::optional<QByteArray>());
        QCOMPARE(keychainItem("password"), std::optional<QByteArray>());
        QCOMPARE(stored("_config_email").value("accounts").toArray().size(), 0);
    }

    void watchSwitchSavesTwoKeysAndShowsRules()
    {
        const QJsonArray rules{QJsonObject{{"id", "r1"}, {"sender_contains", "landlord"}},
                               QJsonObject{{"id", "r2"}, {"label", "Rent"}}, QJsonObject{{"sender_contains", "no id"}}};
        seed({{"_config_email_watch", QJsonObject{{"enabled", false}, {"max_per_cycle", 7.9}, {"rules", rules}}}});
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        AccessEmailSection* section = pane.emailSection();
        QCOMPARE(section->shownRuleTexts(),
                 (QStringList{QString::fromUtf8("from \u201clandlord\u201d"), "Rent",
                              QString::fromUtf8("Rules are managed in chat \u2014 just say \u201cwatch for email from X about Y.\u201d")}));
        QVERIFY(!section->watchSwitch()->isChecked());
        QCOMPARE(pane.email()->emailWatchMaxPerCycle(), qint64(7));

        QSignalSpy saved(pane.email(), &AccessEmailModel::watchSaveFinished);
        section->watchSwitch()->click();
        QVERIFY(!section->watchSwitch()->isEnabled());
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), true);
        QVERIFY(section->watchSwitch()->isEnabled());
        const QJsonObject watch = stored("_config_email_watch");
        QCOMPARE(watch.value("enabled"), QJsonValue(true));
        QCOMPARE(watch.value("max_per_cycle"), QJsonValue(7));
        QCOMPARE(watch.value("rules").toArray().size(), 3); // the backend keeps the rules it has

        // The link opens the Abilities pane.
        QStringList posted;
        const QMetaObject::Connection observer = Notifications::addObserver(
            KavoNotification::openAbilitiesSettings, this,
                                                        [&posted](const Notification& note) { posted << note.name; });
        section->abilitiesLink()->click();
        QTRY_COMPARE(posted, QStringList{KavoNotification::openAbilitiesSettings});
        Notifications::removeObserver(observer);

        // A stored change shown by a load is not saved back.
        seed({{"_config_email_watch", QJsonObject{{"enabled", false}}}});
        QSignalSpy loaded(&model, &PreferencesViewModel::loadFinished);
        pane.refreshPreferences();
        QVERIFY(loaded.wait(20000));
        QTRY_VERIFY(!section->watchSwitch()->isChecked());
        QTest::qWait(300);
        QCOMPARE(saved.size(), 1);
    }

    void watchSwitchPutsBackAfterFailedSave()
    {
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        // The stand-in refuses a malformed section; here the store's endpoint goes away instead.
        StaticBackendEndpoint gone(QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("x"));
        gone.setState(BackendState::ready());
        model.setBackend(&gone);
        QSignalSpy saved(pane.email(), &AccessEmailModel::watchSaveFinished);
        const bool before = pane.emailSection()->watchSwitch()->isChecked();
        pane.emailSection()->watchSwitch()->click();
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.last().first().toBool(), false);
        QCOMPARE(pane.emailSection()->watchSwitch()->isChecked(), before);
        QVERIFY(pane.emailSection()->watchSwitch()->isEnabled());
        model.setBackend(m_endpoint.get());
    }

    void connectionTest_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("expected");
        QTest::newRow("success") << "localhost" << kImapUser << kImapPassword << false << "Connection successful.";
        QTest::newRow("wrong password") << "localhost" << kImapUser << "nope" << false
                                        << "Login failed: [AUTHENTICATIONFAILED] Invalid credentials";
        QTest::newRow("nothing listening") << "127.0.0.1" << kImapUser << "pw" << true << "the connection was refused";
    }
    void connectionTest()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, closedPort);
        QFETCH(QString, expected);
        AccessEmailFakeImap server;
        QVERIFY(server.isListening());
        quint16 port = server.serverPort();
        const RefusingPort refusing;
        if (closedPort)
            port = refusing.port();
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        AccessEmailSection* section = pane.emailSection();
        section->addButton()->click();
        AccessEmailAccountSheet* sheet = section->accountSheet();
        fillSheet(sheet, host, " ", "  ", password);
        sheet->testButton()->click();
        QCOMPARE(sheet->errorLine()->text(), QStringLiteral("Fill IMAP server and username before testing."));
        fillSheet(sheet, host, QString::number(port), user, password);
        QSignalSpy finished(pane.email(), &AccessEmailModel::connectionTestFinished);
        sheet->testButton()->click();
        QVERIFY(!sheet->testButton()->isEnabled());
        QVERIFY(!sheet->commitButton()->isEnabled());
        QVERIFY(finished.wait(30000));
        QVERIFY(sheet->testButton()->isEnabled());
        QVERIFY2(pane.email()->emailTestMessage().value_or(QString()).contains(expected),
                 qPrintable(pane.email()->emailTestMessage().value_or(QString())));
        QMessageBox* alert = section->testAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Email Test"));
        QCOMPARE(alert->informativeText(), *pane.email()->emailTestMessage());
        QCOMPARE(server.plainLogins, 0);
        // The test stores nothing.
        QVERIFY(pane.email()->emailAccounts().isEmpty());
        QCOMPARE(stored("_config_email").value("accounts").toArray().size(), 0);
        alert->buttons().first()->click();
        QTRY_VERIFY(!pane.email()->showEmailTestResult());
        QVERIFY(section->accountSheet());
    }

    void sectionAndSheetRender_data() { addAppearanceRows(); }
    void sectionAndSheetRender()
    {
        const RowAppearance appearance;
        seed({{"_config_email",
               QJsonObject{{"default_account_id", "b"},
                           {"accounts", QJsonArray{QJsonObject{{"id", "a"}, {"label", "Work"}, {"imap_host", "imap.example.org"},
                                                               {"imap_port", 993}, {"imap_user", "me@example.org"}},
                                                   QJsonObject{{"id", "b"}, {"label", ""}, {"imap_host", "mail.example.net"},
                                                               {"imap_port", 143}, {"imap_user", "home@example.net"}}}}}},
              {"_config_email_watch",
               QJsonObject{{"enabled", true},
                           {"rules", QJsonArray{QJsonObject{{"id", "r1"}, {"sender_contains", "landlord"}, {"subject_contains", "rent"}}}}}}});
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(640, 1500);
        QSignalSpy passwords(pane.email(), &AccessEmailModel::passwordsLoaded);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(passwords.wait(20000) || !passwords.isEmpty());
        selectRow(pane.emailSection(), 1);
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.emailSection()->grab().save(shotPath("access-email-" + appearance.suffix())));

        pane.emailSection()->editButton()->click();
        AccessEmailAccountSheet* sheet = pane.emailSection()->accountSheet();
        QVERIFY(sheet);
        sheet->commitButton()->setFocus();
        fillSheet(sheet, "mail.example.net", "70000", "home@example.net", "secret");
        sheet->commitButton()->click();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        prepareShot(sheet, appearance.look());
        QVERIFY(sheet->grab().save(shotPath("access-email-sheet-" + appearance.suffix())));
        sheet->reject();
        seed({{"_config_email", QJsonObject{{"accounts", QJsonArray{}}}}, {"_config_email_watch", QJsonObject{{"enabled", false}}}});
    }
};

KAVO_OWN_PROCESS_TEST(TestAccessEmailSection)
#include "TestAccessEmailSection.moc"
