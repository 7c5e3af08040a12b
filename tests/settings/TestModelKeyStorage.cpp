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
#include <QSignalSpy>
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
        // No key yet: nothing is said of where one is kept.
        QTRY_VERIFY_WITH_TIMEOUT(pane.model()->engineChoice.externalAPIKeyInKeyring.has_value(), 20000);
        QVERIFY(!panel->keyStorage()->isVisible());
        QTest::keyClicks(panel->keyField(), key);
        emit panel->keyField()->editingFinished();
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("backend_api_key_set").toBool(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->keyStorage()->text(), storageText, 20000);
        QVERIFY(panel->keyStorage()->isVisible());
    }

    // Whether the backend's own check passes with the key it keeps, against a server that takes
    // only `key`.
    bool storedKeyIs(const QString& modelURL, const QString& key)
    {
        m_modelServer->setScript({{"require_key", key}});
        return checkWithStoredKey(modelURL).value("ok").toBool();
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

    // A key typed and checked with "Check connection" is kept only when the server takes it; one
    // it refuses stays in the field and leaves the stored key in use, and the result says so.
    void aKeyTheCheckRefusesLeavesTheStoredKeyInUse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("result");
        const QString good = QStringLiteral("sk-check-good-0123456789");
        const QString bad = QStringLiteral("sk-check-bad-0123456789");
        const QString refused = QStringLiteral("The server answered 401: check the API key. ");
        const QString connected = QStringLiteral("Connected: 1 chat model (1 embedding model left out)");
        QTest::newRow("working key kept, wrong key typed")
            << good << bad << good << refused + "The key you typed was not saved: the key on file stays in use.";
        QTest::newRow("working key kept, working key typed") << good << good << good << connected;
        QTest::newRow("wrong key kept, working key typed") << bad << good << good << connected;
        QTest::newRow("wrong key kept, another wrong key typed")
            << bad << QStringLiteral("sk-check-worse-0123456789") << bad
            << refused + "The key you typed was not saved: the key on file stays in use.";
        QTest::newRow("no key kept, wrong key typed") << QString() << bad << QString()
                                                      << refused + "The key you typed was not saved.";
        QTest::newRow("no key kept, working key typed") << QString() << good << good << connected;
    }
    void aKeyTheCheckRefusesLeavesTheStoredKeyInUse()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, inUse);
        QFETCH(QString, result);
        const QString modelURL = startModelServer(QStringLiteral("sk-check-good-0123456789"));
        QVERIFY(!modelURL.isEmpty());
        QVERIFY2(startStandin(), standinError().constData());
        QJsonObject prefs{{"inference_engine", "external"}, {"use_external_backend", true},
                          {"backend_base_url", modelURL}, {"external_model", ""}};
        // The keyring outlives the home of a row before: a row without a key clears it.
        if (stored.isEmpty())
            prefs.insert("backend_api_key_clear", true);
        else
            prefs.insert("backend_api_key", stored);
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"), prefs), 200);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 900);
        pane.show();
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);

        // Typed, then the button clicked: the click takes the focus from the field.
        panel->keyField()->setFocus();
        QTRY_VERIFY(panel->keyField()->hasFocus());
        QTest::keyClicks(panel->keyField(), typed);
        QTest::mouseClick(panel->checkButton(), Qt::LeftButton);
        QVERIFY(checked.wait(30000));
        QCOMPARE(panel->checkResult()->text(), result);
        const bool passed = inUse == typed;
        QCOMPARE(panel->keyField()->text(), passed ? QString() : typed);
        if (passed)
            QTRY_COMPARE_WITH_TIMEOUT(panel->keyState()->text(), QStringLiteral("Saved"), 20000);
        QCOMPARE(storedPreferences().value("backend_api_key_set").toBool(), !inUse.isEmpty());
        if (!inUse.isEmpty())
            QVERIFY(storedKeyIs(modelURL, inUse));
        if (typed != inUse)
            QVERIFY(!storedKeyIs(modelURL, typed));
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
