#include "app/PreferencesViewModel.h"
#include "settings/LLMsEnginePanels.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "support/PrivateKeyring.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <memory>

// Where the model API key typed into the Models pane is kept: the desktop's keyring when one
// answers (never a file under the home folder), the private preferences file when none does;
// either way the backend still uses it after a restart.
class TestModelKeyStorage : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:
    PrivateKeyring m_keyring;
    std::unique_ptr<ScriptedModelServer> m_modelServer;

    static QString prefsFile() { return QDir::homePath() + QStringLiteral("/.kavo/app_prefs.json"); }

    // The scripted model server, answering only requests that carry `key`, stopped with the test;
    // its base URL.
    QString startModelServer(const QString& key)
    {
        m_modelServer = std::make_unique<ScriptedModelServer>();
        QString error;
        if (!m_modelServer->start(&error, {{"require_key", key}}))
            qWarning("the scripted model server did not start: %s", qPrintable(error));
        return m_modelServer->baseUrl();
    }

    // The files under the home folder that hold `secret` as it was typed.
    static QStringList filesHolding(const QString& secret)
    {
        QStringList holding;
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
                holding.append(path);
        }
        return holding;
    }

    void restartStandin()
    {
        stopStandin();
        QVERIFY2(startStandin(), standinError().constData());
    }

    // The backend's own check of the model server with the key it keeps (none typed with it).
    QJsonObject checkWithStoredKey(const QString& modelURL)
    {
        return standin("POST", QStringLiteral("/preferences/external/check"), {{"base_url", modelURL}});
    }

    void typeKeyInPane(const QString& modelURL, const QString& key, const QString& storageText)
    {
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"),
                                  {{"inference_engine", "external"}, {"use_external_backend", true},
                                   {"backend_base_url", modelURL}}),
                 200);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 900);
        pane.show();
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QTest::keyClicks(panel->keyField(), key);
        emit panel->keyField()->editingFinished();
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("backend_api_key_set").toBool(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->keyStorage()->text(), storageText, 20000);
        QVERIFY(panel->keyStorage()->isVisible());
    }

private slots:
    void initTestCase() { QVERIFY(m_keyring.start()); }

    void cleanup()
    {
        m_modelServer.reset();
        stopStandin();
        QDir(QDir::homePath() + QStringLiteral("/.kavo")).removeRecursively();
    }

    void theKeyLivesInTheKeyringAndServesAfterARestart_data()
    {
        QTest::addColumn<bool>("leftInTheFile");
        QTest::newRow("typed in the Models pane") << false;
        QTest::newRow("left in the file by an earlier version") << true;
    }
    void theKeyLivesInTheKeyringAndServesAfterARestart()
    {
        QFETCH(bool, leftInTheFile);
        const QString key = QStringLiteral("sk-keyring-%1-0123456789").arg(leftInTheFile ? "old" : "new");
        const QString modelURL = startModelServer(key);
        QVERIFY(!modelURL.isEmpty());
        if (leftInTheFile) {
            QVERIFY(QDir().mkpath(QFileInfo(prefsFile()).path()));
            QFile file(prefsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject{{"inference_engine", "external"}, {"use_external_backend", true},
                                                 {"backend_base_url", modelURL}, {"backend_api_key", key}})
                           .toJson());
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        QVERIFY2(startStandin(), standinError().constData());
        if (leftInTheFile)
            QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("backend_api_key_set").toBool(), 20000);
        else
            typeKeyInPane(modelURL, key, QStringLiteral("Kept in the desktop's keyring."));
        QCOMPARE(filesHolding(key), QStringList());
        QVERIFY(QFile::exists(prefsFile()));

        restartStandin();
        const QJsonObject check = checkWithStoredKey(modelURL);
        QVERIFY2(check.value("ok").toBool(), QJsonDocument(check).toJson().constData());
        QCOMPARE(filesHolding(key), QStringList());
    }

    void withoutAKeyringTheKeyStaysInThePrivateFileAndThePaneSaysSo()
    {
        const QString key = QStringLiteral("sk-no-keyring-0123456789");
        const QString modelURL = startModelServer(key);
        QVERIFY(!modelURL.isEmpty());
        // The backend's session bus is one where nothing answers.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restoreBus = qScopeGuard([bus] { qputenv("DBUS_SESSION_BUS_ADDRESS", bus); });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir::homePath().toUtf8() + "/no-bus-here");
        QVERIFY2(startStandin(), standinError().constData());
        typeKeyInPane(modelURL, key,
                      QStringLiteral("No keyring answered: the key is kept in ~/.kavo/app_prefs.json, readable only by you."));
        QCOMPARE(filesHolding(key), QStringList{prefsFile()});
        QCOMPARE(QFile(prefsFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        restartStandin();
        const QJsonObject check = checkWithStoredKey(modelURL);
        QVERIFY2(check.value("ok").toBool(), QJsonDocument(check).toJson().constData());
    }
};

KAVO_OWN_PROCESS_TEST(TestModelKeyStorage)
#include "TestModelKeyStorage.moc"
