#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "platform/Notifications.h"
#include "settings/AccessPrefsPane.h"
#include "settings/AllowedDirectoryRules.h"
#include "settings/AppControlSection.h"
#include "ShotAppearance.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinPreferences.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// Preferences loaded from a scripted server through a ready endpoint.
struct ScriptedPreferences
{
    explicit ScriptedPreferences(const QUrl& baseUrl)
        : endpoint(baseUrl, QStringLiteral("token"))
    {
        endpoint.setState(BackendState::ready());
        model.setBackend(&endpoint);
    }
    bool load()
    {
        QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        model.loadPreferences(&endpoint);
        return loaded.wait(20000);
    }

    StaticBackendEndpoint endpoint;
    PreferencesViewModel model;
};

} // namespace

// The access pane's folder list against the stand-in's preferences.
class TestAccessPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    static QString folder(const QString& name)
    {
        const QString path = QDir::homePath() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    QJsonValue storedValue(const QString& key) { return m_standin.storedValue(key); }

    void loadInto(PreferencesViewModel& model) { QVERIFY(m_standin.fill(model)); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
    }
    void cleanupTestCase()
    {
        m_standin.stop();
    }

    void forbiddenFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("forbidden");
        const QString home = QDir::homePath();
        QTest::newRow("documents") << folder("Documents") << false;
        QTest::newRow("root") << "/" << true;
        QTest::newRow("etc inside") << "/etc/ssl" << true;
        QTest::newRow("home itself") << home << true;
        QTest::newRow("ssh") << home + "/.ssh" << true;
        QTest::newRow("aws inside") << home + "/.aws/cli" << true;
        QTest::newRow("config") << home + "/.config" << true;
        QTest::newRow("plugins") << home + "/.kavo/plugins/x" << true;
        QTest::newRow("keyrings") << home + "/.local/share/keyrings" << true;
        QTest::newRow("relative") << "Documents" << true;
        QTest::newRow("dotted way in") << home + "/Documents/../.ssh" << true;
    }
    void forbiddenFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, forbidden);
        QCOMPARE(AllowedDirectoryRules::isForbidden(path), forbidden);
    }

    void linkIntoAForbiddenFolderIsRefused()
    {
        QDir().mkpath(QDir::homePath() + "/.ssh");
        const QString link = folder("Links") + "/keys";
        QVERIFY(QFile::link(QDir::homePath() + "/.ssh", link));
        QVERIFY(AllowedDirectoryRules::isForbidden(link));
    }

    void foldersAreAddedRemovedAndRefused()
    {
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(pane.allowedDirs().isEmpty());
        QVERIFY(!pane.emptyDirsLabel()->isHidden());

        QSignalSpy saved(&pane, &AccessPrefsPane::saveFinished);
        const QString docs = folder("Documents");
        pane.addPickedFolder(docs);
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), true);
        QVERIFY(pane.emptyDirsLabel()->isHidden());
        QCOMPARE(storedValue("_config_allowed_dirs"), QJsonValue(QJsonArray{docs}));

        pane.addPickedFolder(docs);
        QCOMPARE(pane.errorMessage(), std::optional<QString>(QStringLiteral("This directory is already in the list.")));
        pane.addPickedFolder(std::nullopt);
        QCOMPARE(pane.errorMessage(), std::nullopt);
        pane.addPickedFolder(std::nullopt, QStringLiteral("The folder is gone."));
        QCOMPARE(pane.errorMessage(), std::optional<QString>(QStringLiteral("Could not select folder: The folder is gone.")));

        pane.addPickedFolder(QDir::homePath() + "/.aws");
        QCOMPARE(pane.errorMessage(), std::optional<QString>(AllowedDirectoryRules::refusalText()));
        QCOMPARE(pane.allowedDirs(), QStringList{docs});
        QTest::qWait(200);
        QCOMPARE(saved.size(), 1);

        const QString projects = folder("Projects");
        pane.addPickedFolder(projects);
        QVERIFY(saved.wait(20000));
        QCOMPARE(pane.removeButtons().size(), 2);
        pane.removeAllowedDir(5);
        pane.removeButtons().first()->click();
        QVERIFY(saved.wait(20000));
        QCOMPARE(storedValue("_config_allowed_dirs"), QJsonValue(QJsonArray{projects}));
        pane.removeAllowedDir(0);
        QVERIFY(saved.wait(20000));
        QCOMPARE(storedValue("_config_allowed_dirs"), QJsonValue(QJsonArray{}));
        QVERIFY(!pane.emptyDirsLabel()->isHidden());
    }

    void refusedSaveShowsTheStoredList()
    {
        const QString stored = folder("Stored");
        ScriptedHttpServer server([stored](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::json(400, "{\"error\":\"folder_not_allowed\",\"message\":\"no\"}");
            return ScriptedHttpServer::json(200, QJsonDocument(QJsonObject{{"_config_allowed_dirs", QJsonArray{stored}}}).toJson());
        });
        ScriptedPreferences scripted(server.baseUrl());
        QVERIFY(scripted.load());
        PreferencesViewModel& model = scripted.model;
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QCOMPARE(pane.allowedDirs(), QStringList{stored});
        QSignalSpy saved(&pane, &AccessPrefsPane::saveFinished);
        pane.addPickedFolder(folder("Other"));
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), false);
        QCOMPARE(pane.allowedDirs(), QStringList{stored});
        QCOMPARE(pane.errorMessage(), std::optional<QString>(QStringLiteral("Could not save the folder list. The folders shown are the ones stored.")));
    }

    void folderChooserStartsBesideTheLastFolderOrAtHome_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("start");
        const QString home = QDir::homePath();
        QTest::newRow("no folder yet") << QStringList{} << home;
        QTest::newRow("beside the last added")
            << QStringList{folder("Documents"), folder("Work/Alpha")} << home + "/Work";
        QTest::newRow("last added's parent gone") << QStringList{home + "/Gone/Beta"} << home;
    }
    void folderChooserStartsBesideTheLastFolderOrAtHome()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, start);
        ScriptedHttpServer server([stored](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(
                200, QJsonDocument(QJsonObject{{"_config_allowed_dirs", QJsonArray::fromStringList(stored)}}).toJson());
        });
        ScriptedPreferences scripted(server.baseUrl());
        QVERIFY(scripted.load());
        PreferencesViewModel& model = scripted.model;

        // Started from a working folder a user never chose.
        const QString working = folder("launched-from");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working));
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QCOMPARE(pane.allowedDirs(), stored);
        pane.addDirectoryButton()->click();
        auto* chooser = pane.findChild<QFileDialog*>();
        QDir::setCurrent(before);
        QVERIFY(chooser);
        QCOMPARE(chooser->directory().absolutePath(), start);
        chooser->reject();
    }

    void refusedAppSwitchShowsWhatTheBackendHolds()
    {
        // The first read has Mail on; by the refused save the backend holds it off.
        int reads = 0;
        ScriptedHttpServer server([&reads](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::json(400, "{\"error\":\"refused\"}");
            const bool mail = ++reads == 1;
            return ScriptedHttpServer::json(200, QJsonDocument(QJsonObject{{"app_control_mail", mail}}).toJson());
        });
        ScriptedPreferences scripted(server.baseUrl());
        QVERIFY(scripted.load());
        PreferencesViewModel& model = scripted.model;
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        AppControlSection* section = pane.appControl();
        QCheckBox* mail = section->appSwitch("app_control_mail");
        QVERIFY(mail->isChecked());

        QSignalSpy finished(section, &AppControlSection::changeFinished);
        mail->click();
        QVERIFY(finished.wait(20000));
        QVERIFY(!mail->isChecked());
        QCOMPARE(reads, 2);

        // A switch that needs the master switch does not move while it is off.
        QCheckBox* notes = section->appSwitch("app_control_notes");
        notes->setChecked(true);
        QVERIFY(!notes->isChecked());
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }

    void reloadsWhenACapabilityChanged()
    {
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        const QString shared = folder("Shared");
        PreferencesViewModel other;
        other.setBackend(m_standin.endpoint());
        const QJsonObject changes{{"_config_allowed_dirs", QJsonArray{shared}}};
        QVERIFY(awaitTask<bool>([&other, changes](CancelToken token) { return other.saveAndWait(token, changes); }).value_or(false));
        Notifications::post(QString::fromLatin1(kCapabilityPrefsDidChange));
        QTRY_COMPARE_WITH_TIMEOUT(pane.allowedDirs(), QStringList{shared}, 20000);
    }

    void appControl()
    {
        auto auth = std::make_shared<ScriptedOwnerAuthenticator>();
        const std::shared_ptr<DeviceOwnerAuthenticator> previous = DeviceOwnerAuthenticator::setCurrent(auth);
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        AppControlSection* section = pane.appControl();
        QVERIFY(!section->masterSwitch()->isChecked());
        QVERIFY(section->appSwitch("app_control_mail")->isChecked());
        QVERIFY(!section->appSwitch("app_control_notes")->isChecked());
        QVERIFY(!section->appSwitch("app_control_notes")->isEnabled());
        QCOMPARE(section->appSwitch("app_control_notes")->accessibleName(), QStringLiteral("Allow Kavo to use Notes"));
        QVERIFY(!section->masterNote()->isHidden());

        QSignalSpy finished(section, &AppControlSection::changeFinished);
        section->appSwitch("app_control_mail")->setChecked(false);
        QVERIFY(finished.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(storedValue("app_control_mail"), QJsonValue(false), 20000);

        auth->answers = {false};
        section->masterSwitch()->setChecked(true);
        QVERIFY(section->isEnabling());
        QVERIFY(finished.wait(30000));
        QVERIFY(!section->masterSwitch()->isChecked());
        QVERIFY(!section->enableError()->isHidden());
        QCOMPARE(storedValue("allow_app_automation"), QJsonValue());

        auth->answers = {true};
        section->masterSwitch()->setChecked(true);
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY(section->masterSwitch()->isChecked());
        QVERIFY(section->enableError()->isHidden());
        QVERIFY(section->appSwitch("app_control_notes")->isEnabled());
        QCOMPARE(storedValue("allow_app_automation"), QJsonValue(true));
        QCOMPARE(auth->reasons, (QStringList{"Enable Kavo app control", "Enable Kavo app control"}));

        section->masterSwitch()->setChecked(false);
        QVERIFY(finished.wait(20000));
        QCOMPARE(storedValue("allow_app_automation"), QJsonValue(false));
        QCOMPARE(auth->reasons.size(), 2);
        DeviceOwnerAuthenticator::setCurrent(previous);
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        loadInto(model);
        AccessPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(620, 900);
        pane.show();
        pane.addPickedFolder(QDir::homePath() + "/.ssh");
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.grab().save(shotPath("access-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestAccessPrefsPane)
#include "TestAccessPrefsPane.moc"
