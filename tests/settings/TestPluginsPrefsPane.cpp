#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/PluginSettingsForm.h"
#include "platform/FileReveal.h"
#include "settings/PluginApprovalSheet.h"
#include "settings/PluginRuntimeSheet.h"
#include "settings/PluginsPrefsPane.h"
#include "settings/XApiConnectModel.h"
#include "settings/XApiConnectSection.h"
#include "settings/XApiSetupInstructions.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/VisibleTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const QByteArray kPaneTestManifest =
    "name = \"Weather\"\nversion = \"1.2\"\nauthor = \"Ann\"\ndescription = \"Reports the weather.\"\n"
    "[permissions]\nnetwork = true\nshell = true\nfilesystem = \"read_write\"\n"
    "[[tools]]\nname = \"forecast\"\ndescription = \"Tomorrow\"\nrealtime = true\n"
    "permissions = { network = true, filesystem = \"read\" }\nargs_schema = { type = \"object\" }\n"
    "[settings]\nfields = [ { key = \"city\", label = \"City\", default = \"Oslo\", description = \"Where\" },\n"
    "  { key = \"days\", label = \"Days\", type = \"number\", default = 3 },\n"
    "  { key = \"metric\", label = \"Metric units\", type = \"bool\", default = true },\n"
    "  { key = \"api_key\", label = \"API key\", type = \"secret\" } ]\n";

QString installPaneTestPlugin(const QString& slug, const QByteArray& manifest)
{
    const QString folder = PluginsPrefsPane::pluginsPath() + QLatin1Char('/') + slug;
    QDir().mkpath(folder);
    writeTestFile(folder + QStringLiteral("/plugin.toml"), manifest);
    writeTestFile(folder + QStringLiteral("/main.py"), "raise SystemExit('never run')\n");
    return folder;
}

} // namespace

// Takes the links the desktop is asked to open, in place of a file manager.
class PluginsFolderOpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The plug-ins pane and its approval sheet against the stand-in, and their renders.
class TestPluginsPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    void waitForList(PluginsPrefsPane& pane)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading(), 15000);
    }

    // The settings form of the plug-in `slug`, opened in a freshly loaded list.
    PluginSettingsForm* openedSettingsForm(PluginsPrefsPane& pane, const QString& slug)
    {
        pane.loadPluginList(true);
        waitForList(pane);
        pane.selectPlugin(slug);
        return pane.settingsForm();
    }

private slots:
    void initTestCase()
    {
        installPaneTestPlugin(QStringLiteral("weather"), kPaneTestManifest);
        installPaneTestPlugin(QStringLiteral("x_api"), "name = \"X\"\n[settings]\nfields = [ { key = \"client_id\", label = "
                                                    "\"OAuth 2.0 Client ID\" },\n  { key = \"client_secret\", label = "
                                                    "\"OAuth 2.0 Client Secret\", type = \"secret\" } ]\n");
        installPaneTestPlugin(QStringLiteral("broken"), "name = [");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void enableReviewApproveAndDisable()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        QVERIFY(pane.isLoading());
        pane.loadPluginList(true);
        waitForList(pane);
        QCOMPARE(pane.plugins().size(), 3);
        QVERIFY(!pane.plugin("broken")->loadError.isEmpty());
        QCOMPARE(pane.plugin("weather")->effectiveStatus(), QStringLiteral("disabled"));

        // Enabling a plug-in never approved leaves it waiting for review, and says why.
        pane.selectPlugin(QStringLiteral("weather"));
        pane.performPrimaryAction(*pane.plugin("weather"));
        QVERIFY(pane.isToggling());
        pane.togglePlugin(QStringLiteral("weather")); // ignored while one runs
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 15000);
        const PluginInfo waiting = *pane.plugin("weather");
        QCOMPARE(waiting.effectiveStatus(), QStringLiteral("needs_review"));
        QCOMPARE(pane.listError(), std::optional<QString>(waiting.reviewMessage()));
        QCOMPARE(pane.selectedSlug(), std::optional<QString>("weather"));
        QCOMPARE(PluginsPrefsPane::primaryActionTitle(waiting.effectiveStatus()), QStringLiteral("Review & Enable"));

        // "Review & Enable" opens the sheet and sends nothing.
        pane.performPrimaryAction(waiting);
        PluginApprovalSheet* sheet = pane.approvalSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isLoading());
        QCOMPARE(sheet->headerSubtitle(), QStringLiteral("Weather"));
        QVERIFY(!sheet->approveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->detail().has_value(), 15000);
        QCOMPARE(sheet->headerSubtitle(), QStringLiteral("Weather v1.2 · by Ann"));
        QVERIFY(sheet->findChild<QLabel*>("PluginNeverApprovedNotice"));
        QCOMPARE(sheet->detail()->tools.size(), 1);

        // Tightening file access stores an override and reloads the detail; restoring deletes it.
        sheet->setFilesystemLevel(QStringLiteral("read"));
        QVERIFY(sheet->isSavingPermission("filesystem"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSavingPermission("filesystem"), 15000);
        QCOMPARE(sheet->detail()->effectivePermissions.value("filesystem").toString(), QStringLiteral("read"));
        QCOMPARE(sheet->findChild<QComboBox*>("PluginPermission:filesystem")->currentData().toString(), QStringLiteral("read"));
        sheet->setFlagPermission(QStringLiteral("network"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSavingPermission("network"), 15000);
        QCOMPARE(sheet->detail()->effectivePermissions.value("network"), QJsonValue(false));
        sheet->setFilesystemLevel(QStringLiteral("read_write"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSavingPermission("filesystem"), 15000);
        QCOMPARE(sheet->detail()->effectivePermissions.value("filesystem").toString(), QStringLiteral("read_write"));
        QVERIFY(!sheet->approveError());

        // Files that change after the review was shown are not approved.
        writeTestFile(PluginsPrefsPane::pluginsPath() + QStringLiteral("/weather/main.py"), "print('changed')\n");
        sheet->approve();
        QCOMPARE(sheet->approveButton()->text(), QStringLiteral("Approving…"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isApproving(), 15000);
        QVERIFY(sheet->approveError().value_or(QString()).contains("changed"));
        QVERIFY(pane.approvalSheet());
        sheet->reject(); // Cancel closes it
        QTRY_VERIFY_WITH_TIMEOUT(!pane.approvalSheet(), 5000);

        pane.performPrimaryAction(*pane.plugin("weather"));
        sheet = pane.approvalSheet();
        QTRY_VERIFY_WITH_TIMEOUT(sheet && sheet->detail().has_value(), 15000);
        sheet->approve();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.approvalSheet(), 15000);
        QCOMPARE(pane.plugin("weather")->effectiveStatus(), QStringLiteral("enabled"));
        QVERIFY(!pane.listError());

        // The runtime of a loaded plug-in restarts; its captured output shows the restart.
        pane.openRuntimeSheet(*pane.plugin("weather"));
        PluginRuntimeSheet* runtime = pane.runtimeSheet();
        QVERIFY(runtime && runtime->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(runtime->runtime().has_value(), 15000);
        QCOMPARE(runtime->subtitle(), QStringLiteral("Weather · Healthy"));
        QCOMPARE(runtime->captureLine(), QStringLiteral("No captured output yet"));
        runtime->restartRuntime();
        QVERIFY(runtime->isRestarting());
        QTRY_VERIFY_WITH_TIMEOUT(!runtime->isRestarting(), 15000);
        QCOMPARE(runtime->actionMessage(), std::optional<QString>("Restarted. Re-checking status…"));
        QCOMPARE(runtime->logs().size(), 1);
        QVERIFY(runtime->captureLine().startsWith("Captured at "));
        QCOMPARE(runtime->stateLine(), QStringLiteral("Runtime: healthy"));
        runtime->setPane(PluginRuntimeSheet::RuntimePane::logs);
        runtime->refreshLogs();
        QTRY_VERIFY_WITH_TIMEOUT(!runtime->isRefreshingLogs(), 15000);
        QVERIFY(runtime->findChild<QWidget*>("PluginRuntimeLogList"));
        runtime->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.runtimeSheet(), 5000);

        pane.performPrimaryAction(*pane.plugin("weather"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 15000);
        QCOMPARE(pane.plugin("weather")->effectiveStatus(), QStringLiteral("disabled"));

        // A restart of a runtime that does not run is refused and says why.
        PluginRuntimeSheet stopped(QStringLiteral("weather"), QStringLiteral("Weather"), &model);
        stopped.loadRuntime();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.runtime().has_value(), 15000);
        QCOMPARE(stopped.subtitle(), QStringLiteral("Weather · Not running"));
        stopped.restartRuntime();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isRestarting(), 15000);
        QVERIFY(stopped.actionError().value_or(QString()).contains("not loaded"));
    }

    void alwaysVisibleRevealAndRemove()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        pane.loadPluginList(true);
        waitForList(pane);
        PluginInfo weather = *pane.plugin("weather");
        QCOMPARE(PluginsPrefsPane::alwaysVisibleExplanation(weather),
                 QStringLiteral("Keeps this plugin's tools ready without a keyword match."));
        pane.setAlwaysVisible(QStringLiteral("weather"), true);
        QVERIFY(pane.isSavingTier0("weather"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isSavingTier0("weather"), 15000);
        weather = *pane.plugin("weather");
        QCOMPARE(weather.tier0Override, std::optional<bool>(true));
        QVERIFY(PluginsPrefsPane::alwaysVisibleExplanation(weather).contains("cap of 8"));
        weather.tier0 = true;
        weather.tier0Override = false;
        QCOMPARE(PluginsPrefsPane::alwaysVisibleExplanation(weather),
                 QStringLiteral("Enabled by the plugin manifest — this override can't disable it."));

        // Only a real folder inside ~/.kavo/plugins is shown.
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed.append(path); });
        pane.revealInFileManager(QStringLiteral("weather"));
        pane.revealInFileManager(QStringLiteral(".."));
        pane.revealInFileManager(QStringLiteral("missing"));
        QVERIFY(QFile::link(QDir::homePath(), PluginsPrefsPane::pluginsPath() + QStringLiteral("/escape")));
        pane.revealInFileManager(QStringLiteral("escape"));
        FileReveal::setHandlerForTesting({});
        QCOMPARE(revealed, QStringList({QFileInfo(PluginsPrefsPane::pluginsPath() + "/weather").canonicalFilePath()}));

        pane.selectPlugin(QStringLiteral("broken"));
        pane.removePlugin(QStringLiteral("broken"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.selectedSlug(), 15000);
        pane.removePlugin(QStringLiteral("nope"));
        QTRY_COMPARE_WITH_TIMEOUT(pane.listError().value_or(QString()), QStringLiteral("No such plugin."), 15000);
        pane.reloadPlugins();
        QVERIFY(pane.isReloading());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isReloading(), 15000);
        QVERIFY(!pane.listError());
    }

    void openFolderMakesAMissingFolder()
    {
        // A fresh home has no plug-ins folder; the button makes it and opens it.
        const QString folder = PluginsPrefsPane::pluginsPath();
        const QString aside = folder + QStringLiteral(".aside");
        QVERIFY(QDir().rename(folder, aside));
        const auto restore = qScopeGuard([&] {
            QDir(folder).removeRecursively();
            QDir().rename(aside, folder);
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        });
        PluginsFolderOpenRecorder fileManager;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "open");
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        QPushButton* button = nullptr;
        for (QPushButton* candidate : pane.findChildren<QPushButton*>()) {
            if (candidate->text() == QStringLiteral("Open Plugins Folder"))
                button = candidate;
        }
        QVERIFY(button);
        button->click();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(fileManager.opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));
        QVERIFY(!pane.listError());
    }

    void settingsSaveKeepsEditsAndSecrets()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        PluginSettingsForm* form = openedSettingsForm(pane, QStringLiteral("weather"));
        QVERIFY(form);
        auto* city = qobject_cast<QLineEdit*>(form->editor("city"));
        QCOMPARE(city->text(), QStringLiteral("Oslo"));
        city->clear();
        QTest::keyClicks(city, "Bergen");
        // Unsaved edits survive a list reload.
        pane.loadPluginList(true);
        waitForList(pane);
        QCOMPARE(qobject_cast<QLineEdit*>(pane.settingsForm()->editor("city"))->text(), QStringLiteral("Bergen"));

        QTest::keyClicks(qobject_cast<QLineEdit*>(form->editor("api_key")), "s3cret");
        form->submit();
        QVERIFY(form->isSaving());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSaving(), 15000);
        QVERIFY(!form->saveError());
        // The form says where the values went, the secret among them.
        QVERIFY(shownLabelTexts(form).contains(
            QStringLiteral("Values are stored in ~/.kavo/app_prefs.json, secret ones in ~/.kavo/plugin_secrets.json. "
                           "The plugin reads them with get_setting.")));
        const auto fileHolds = [](const QString& name, const QByteArray& text) {
            QFile file(QDir::homePath() + QStringLiteral("/.kavo/") + name);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
        };
        QVERIFY(fileHolds(QStringLiteral("plugin_secrets.json"), "s3cret"));
        QVERIFY(fileHolds(QStringLiteral("app_prefs.json"), "Bergen"));
        QVERIFY(!fileHolds(QStringLiteral("app_prefs.json"), "s3cret"));
        const PluginInfo saved = *pane.plugin("weather");
        QCOMPARE(saved.settingsValues.value("city").toString(), QStringLiteral("Bergen"));
        QCOMPARE(saved.settingsValues.value("api_key_set"), QJsonValue(true));
        QVERIFY(!saved.settingsValues.contains("api_key"));
        auto* secret = qobject_cast<QLineEdit*>(form->editor("api_key"));
        QVERIFY(secret->text().isEmpty());
        QVERIFY(secret->placeholderText().contains("leave empty"));

        // The X plug-in shows the setup instructions' title before its form.
        pane.selectPlugin(QStringLiteral("x_api"));
        QVERIFY(pane.findChild<XApiSetupInstructions*>());
        QVERIFY(pane.findChild<XApiConnectSection*>());
        QCOMPARE(pane.settingsForm()->identity(), QStringLiteral("x_api"));
    }

    // A secrets file that cannot be read is kept aside by the next save, and the pane says where.
    void aDamagedSecretsFileIsKeptAsideAndSaid()
    {
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo/");
        const QByteArray damaged = "{\"other\": {\"token\": \"still-mine\"}, \xff}";
        writeTestFile(kavo + QStringLiteral("plugin_secrets.json"), damaged);
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        PluginSettingsForm* form = openedSettingsForm(pane, QStringLiteral("weather"));
        QVERIFY(form);
        QTest::keyClicks(qobject_cast<QLineEdit*>(form->editor("api_key")), "n3w");
        form->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSaving(), 15000);
        QVERIFY(!form->saveError());
        const QStringList copies = QDir(kavo).entryList({QStringLiteral("plugin_secrets.json.unreadable-*")});
        QCOMPARE(copies.size(), 1);
        QFile copy(kavo + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        const QString said = QStringLiteral("The plugins' secrets file could not be read, so it was kept as ~/.kavo/")
                             + copies.first()
                             + QStringLiteral(" and a new one holds the secrets saved now. Enter the other plugins' "
                                              "secrets again, or mend that copy.");
        QCOMPARE(pane.listError(), std::optional<QString>(said));
        QVERIFY(shownLabelTexts(&pane).contains(said));
        QCOMPARE(pane.plugin("weather")->settingsValues.value("api_key_set"), QJsonValue(true));
        QFile::remove(kavo + copies.first());
    }

    // The opened X plug-in in a window of an ordinary height: its fields and buttons keep their
    // size (the pane scrolls), and the portal setup lists its steps, the callback among them.
    void xAccountKeepsItsFieldsAndButtonsAndListsTheSetupSteps()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        QWidget window;
        auto* host = new QVBoxLayout(&window);
        auto* pane = new PluginsPrefsPane(&model, PreferencesEnvironment{}, &window);
        host->addWidget(pane);
        window.setFixedSize(720, 560);
        window.show();
        waitForList(*pane);
        pane->selectPlugin(QStringLiteral("x_api"));
        auto* section = pane->findChild<XApiConnectSection*>();
        QVERIFY(section);
        QTRY_VERIFY_WITH_TIMEOUT(!section->model()->state().isLoading, 15000);
        QTest::qWait(50); // the rebuilt rows are laid out from the event loop
        for (const char* key : {"client_id", "client_secret"}) {
            QWidget* field = pane->settingsForm()->editor(key);
            QVERIFY2(field && field->height() >= field->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1 is %2 px high").arg(QLatin1String(key)).arg(field ? field->height() : -1)));
        }
        for (const QString& title : {QStringLiteral("Copy callback URL"), QStringLiteral("Connect X account")}) {
            QPushButton* button = nullptr;
            for (QPushButton* candidate : section->findChildren<QPushButton*>()) {
                if (candidate->text() == title)
                    button = candidate;
            }
            QVERIFY2(button, qPrintable(title));
            QVERIFY2(button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 is %2×%3").arg(title).arg(button->width()).arg(button->height())));
        }
        const QStringList steps = XApiSetupInstructions::steps();
        QVERIFY(steps.size() >= 4);
        QVERIFY(steps.join(' ').contains(QStringLiteral("developer.x.com")));
        QVERIFY(steps.join(' ').contains(QStringLiteral("Callback")));
        QVERIFY(steps.join(' ').contains(QStringLiteral("offline.access")));
        auto* instructions = pane->findChild<XApiSetupInstructions*>();
        QVERIFY(instructions && instructions->isVisible());
        QCOMPARE(instructions->findChildren<QLabel*>().size(), steps.size() + 1);
    }

    // The review names every permission the manifest declares, in whichever form it declares them.
    void reviewNamesEveryDeclaredPermission_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QString>("summary");
        QTest::newRow("a list of names") << QByteArray("permissions = [\"network\"]") << "Requests: network";
        QTest::newRow("names of its own") << QByteArray("permissions = [\"camera\", \"shell\"]")
                                          << "Requests: shell, camera";
        QTest::newRow("a table") << QByteArray("[permissions]\nnetwork = true\nclipboard = \"read\"")
                                 << "Requests: network, clipboard:read";
        QTest::newRow("none") << QByteArray() << "No special permissions requested.";
    }
    void reviewNamesEveryDeclaredPermission()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QString, summary);
        const QString folder = installPaneTestPlugin(QStringLiteral("asking"), "name = \"Asking\"\n" + permissions + "\n");
        const auto removeFolder = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginApprovalSheet sheet(QStringLiteral("asking"), QStringLiteral("Asking"), &model);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.detail().has_value(), 15000);
        QCOMPARE(sheet.detail()->permissionsSummary, summary);
        // The sheet draws the detail after it arrives, from the event loop.
        QTRY_VERIFY2_WITH_TIMEOUT(shownLabelTexts(&sheet).contains(summary), qPrintable(shownLabelTexts(&sheet).join(" | ")),
                                  15000);
        for (const QString& chip : sheet.detail()->permissionChips)
            QTRY_VERIFY2_WITH_TIMEOUT(shownLabelTexts(&sheet).contains(chip), qPrintable(chip), 15000);
    }

    void failuresWithoutBackend()
    {
        StaticBackendEndpoint idle;
        idle.setStartHandler([] {});
        PreferencesViewModel model;
        model.setBackend(&idle);
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        pane.reloadPlugins();
        QTRY_COMPARE_WITH_TIMEOUT(pane.listError().value_or(QString()), QStringLiteral("Reload failed (0)."), 40000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isReloading(), 40000);
        PluginApprovalSheet sheet(QStringLiteral("weather"), QStringLiteral("Weather"), &model);
        sheet.loadDetail();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.loadError().value_or(QString()), QStringLiteral("Could not load approval details (0)."),
                                  40000);
        QVERIFY(!sheet.approveButton()->isEnabled());
    }

    void renders_data()
    {
        addAppearanceRows();
    }

    void renders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        PluginsPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(640, 900);
        pane.show();
        waitForList(pane);
        pane.selectPlugin(QStringLiteral("weather"));
        QTest::qWait(100); // the rebuilt rows are laid out from the event loop
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("plugins-pane-") + appearance.suffix())));
        pane.selectPlugin(QStringLiteral("x_api"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.findChild<XApiConnectSection*>()->model()->state().isLoading, 15000);
        QTest::qWait(100);
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("plugins-pane-x-account-") + appearance.suffix())));

        PluginApprovalSheet sheet(QStringLiteral("weather"), QStringLiteral("Weather"), &model);
        sheet.resize(680, 900);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.detail().has_value(), 15000);
        QTest::qWait(100);
        QVERIFY(sheet.grab().save(shotPath(QStringLiteral("plugin-approval-sheet-") + appearance.suffix())));

        PluginRuntimeSheet runtime(QStringLiteral("weather"), QStringLiteral("Weather"), &model);
        runtime.show();
        QTRY_VERIFY_WITH_TIMEOUT(runtime.runtime().has_value(), 15000);
        QTest::qWait(100);
        QVERIFY(runtime.grab().save(shotPath(QStringLiteral("plugin-runtime-sheet-") + appearance.suffix())));
    }
};

KAVO_TEST(TestPluginsPrefsPane)
#include "TestPluginsPrefsPane.moc"
