#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/PluginSettingsForm.h"
#include "platform/FileReveal.h"
#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/UserDefaults.h"
#include "settings/DashboardPluginsPrefsPane.h"
#include "settings/PluginApprovalSheet.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/VisibleTexts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

void installDashboardTestPlugin(const QString& slug, const QByteArray& manifest)
{
    const QString folder = DashboardPluginsPrefsPane::dashboardPluginsPath() + QLatin1Char('/') + slug;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!writeTestFile(folder + QStringLiteral("/plugin.json"), manifest).isEmpty());
}

} // namespace

// The dashboard settings pane's plug-in list and actions against the stand-in, and its render.
class TestDashboardPluginsPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

private slots:
    void initTestCase()
    {
        installDashboardTestPlugin(QStringLiteral("dash_clock"), "{\"name\":\"Clock\",\"version\":\"1.2\",\"author\":\"Ada\"}");
        installDashboardTestPlugin(QStringLiteral("dash_broken"), "{not json");
        installDashboardTestPlugin(QStringLiteral("dash_tides"),
                                   "{\"name\":\"Tides\",\"settings_schema\":[{\"key\":\"station\",\"type\":\"string\","
                                   "\"label\":\"Station\"},{\"key\":\"token\",\"type\":\"secret\",\"label\":\"Token\"}]}");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void listToggleRevealAndRemove()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        HotkeyManager hotkeys(HotkeyProfile::dashboard);
        DashboardPluginsPrefsPane pane(&model, &hotkeys, PreferencesEnvironment{});
        QVERIFY(pane.isLoading());
        pane.loadPluginList(true);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading() && pane.plugins().size() == 3, 10000);
        const std::optional<PluginInfo> clock = pane.plugin(QStringLiteral("dash_clock"));
        QVERIFY(clock);
        QCOMPARE(clock->effectiveStatus(), QStringLiteral("needs_review"));
        QVERIFY(!clock->reviewMessage().isEmpty());
        QVERIFY(!pane.plugin(QStringLiteral("dash_broken"))->loadError.isEmpty());

        // "Review & Enable" sends the toggle at once, without the review sheet; the backend's
        // refusal of a plug-in whose files it has not shown is the error line.
        pane.selectPlugin(QStringLiteral("dash_clock"));
        pane.performPrimaryAction(*clock);
        QVERIFY(pane.isToggling());
        QVERIFY(!pane.approvalSheet());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 10000);
        QVERIFY(!pane.approvalSheet());
        QCOMPARE(pane.listError().value_or(QString()), QStringLiteral("Review this plugin before enabling it."));
        QCOMPARE(pane.plugin(QStringLiteral("dash_clock"))->effectiveStatus(), QStringLiteral("needs_review"));

        // Once the backend has shown its files, the same button enables it directly.
        const std::optional<QJsonValue> shown = QCoro::waitFor(model.requestJSON(
            CancelToken(), QStringLiteral("preferences/dashboard-plugins/dash_clock/approval-detail")));
        QVERIFY(shown && shown->isObject());
        pane.performPrimaryAction(*pane.plugin(QStringLiteral("dash_clock")));
        QVERIFY(pane.isToggling());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 10000);
        QVERIFY(!pane.approvalSheet());
        QCOMPARE(pane.plugin(QStringLiteral("dash_clock"))->effectiveStatus(), QStringLiteral("enabled"));
        QCOMPARE(pane.selectedSlug().value_or(QString()), QStringLiteral("dash_clock"));
        QVERIFY(!pane.listError());

        const PluginInfo enabledClock = *pane.plugin(QStringLiteral("dash_clock"));
        pane.performPrimaryAction(enabledClock);
        QVERIFY(pane.isToggling());
        pane.performPrimaryAction(enabledClock); // a second start while one runs does nothing
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 10000);
        QCOMPARE(pane.plugin(QStringLiteral("dash_clock"))->effectiveStatus(), QStringLiteral("disabled"));
        QVERIFY(!pane.listError());

        // Only a dash_ folder directly inside the dashboard plug-ins folder is shown.
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed.append(path); });
        const QString plain = DashboardPluginsPrefsPane::dashboardPluginsPath() + QStringLiteral("/plain");
        QVERIFY(QDir().mkpath(plain));
        for (const QString& slug : {QStringLiteral("dash_clock"), QStringLiteral("dash_clock/.."), QStringLiteral(".."),
                                    QStringLiteral("plain"), QStringLiteral("dash_missing")})
            pane.revealInFileManager(slug);
        QVERIFY(QDir(plain).removeRecursively());
        FileReveal::setHandlerForTesting({});
        QCOMPARE(revealed, QStringList{QFileInfo(DashboardPluginsPrefsPane::dashboardPluginsPath() + "/dash_clock")
                                           .canonicalFilePath()});

        // A slug that fails the path check never reaches the backend.
        pane.togglePlugin(QStringLiteral("../dash_x"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isToggling(), 10000);
        QCOMPARE(pane.listError().value_or(QString()), QStringLiteral("Backend not ready. Try again in a moment."));

        pane.removePlugin(QStringLiteral("dash_clock"));
        QTRY_COMPARE_WITH_TIMEOUT(pane.plugin(QStringLiteral("dash_clock"))->effectiveStatus(),
                                  QStringLiteral("needs_review"), 10000);
        QVERIFY(!pane.selectedSlug());
        pane.removePlugin(QStringLiteral("dash_missing"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.listError().value_or(QString()) == QStringLiteral("No such dashboard plugin."), 10000);

        pane.reloadPlugins();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.listError(), 10000);
        QCOMPARE(pane.plugins().size(), 3);
    }

    // The expanded plug-in's schema form saves through the stand-in; an edit not yet saved
    // survives the list being fetched again.
    void settingsFormSavesAndKeepsEdits()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.show();
        pane.loadPluginList(true);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading() && pane.plugin(QStringLiteral("dash_tides")), 10000);
        QVERIFY(!pane.settingsForm());
        pane.selectPlugin(QStringLiteral("dash_tides"));
        PluginSettingsForm* form = pane.settingsForm();
        QVERIFY(form);
        QCOMPARE(form->identity(), QStringLiteral("dash_tides"));
        auto* station = qobject_cast<QLineEdit*>(form->editor(QStringLiteral("station")));
        QVERIFY(station);
        station->setText(QStringLiteral("Harbour"));
        pane.loadPluginList(false);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading(), 10000);
        QCOMPARE(pane.settingsForm(), form);
        // The rows (and the form's editors with them) may have been rebuilt: ask for the editor again.
        station = qobject_cast<QLineEdit*>(form->editor(QStringLiteral("station")));
        QVERIFY(station);
        QCOMPARE(station->text(), QStringLiteral("Harbour"));

        QTest::keyClicks(qobject_cast<QLineEdit*>(form->editor(QStringLiteral("token"))), "tide-s3cret");
        form->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSaving() && !pane.isLoading(), 10000);
        QVERIFY2(!form->saveError(), qPrintable(form->saveError().value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(pane.plugin(QStringLiteral("dash_tides"))
                                      ->settingsValues.value(QStringLiteral("station")).toString(),
                                  QStringLiteral("Harbour"), 10000);
        // The secret is where the form says, never handed back, and kept by a save without it.
        QVERIFY(shownLabelTexts(form).contains(
            QStringLiteral("Values are stored in ~/.kavo/app_prefs.json, secret ones in ~/.kavo/plugin_secrets.json. "
                           "The plugin reads them with get_setting.")));
        const auto fileHolds = [](const QString& name, const QByteArray& text) {
            QFile file(QDir::homePath() + QStringLiteral("/.kavo/") + name);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
        };
        QVERIFY(fileHolds(QStringLiteral("plugin_secrets.json"), "tide-s3cret"));
        QVERIFY(!fileHolds(QStringLiteral("app_prefs.json"), "tide-s3cret"));
        QVERIFY(!pane.plugin(QStringLiteral("dash_tides"))->settingsValues.contains(QStringLiteral("token")));
        form->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSaving() && !pane.isLoading(), 10000);
        QVERIFY(fileHolds(QStringLiteral("plugin_secrets.json"), "tide-s3cret"));
        QCOMPARE(pane.plugin(QStringLiteral("dash_tides"))->settingsValues.value(QStringLiteral("token_set")),
                 QJsonValue(true));
        pane.selectPlugin(std::nullopt);
        QVERIFY(!pane.settingsForm());
    }

    // The dashboard's rows are the plug-ins pane's, on its own folder and texts, without the agent's
    // runtime, visibility and X account.
    void showsItsOwnTextsWithoutTheAgentTools()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.loadPluginList(true);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading() && pane.plugin(QStringLiteral("dash_tides")), 10000);
        pane.selectPlugin(QStringLiteral("dash_tides"));
        QStringList buttons;
        for (const QPushButton* button : pane.findChildren<QPushButton*>())
            buttons << button->text();
        for (const char* title : {"Open Dashboard Plugins Folder", "Reload Dashboard Plugins", "View in File Manager", "Remove"})
            QVERIFY2(buttons.contains(QLatin1String(title)), title);
        QVERIFY(!buttons.contains(QStringLiteral("Runtime Diagnostics")));
        QVERIFY(!pane.findChild<QCheckBox*>(QStringLiteral("PluginAlwaysVisible")));
        QStringList texts;
        for (const QLabel* label : pane.findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Dashboard plugins live in ~/.kavo/dashboard_plugins. Folder names must be "
                                              "dash_slug (e.g. dash_weather). Reload rescans both plugin directories.")));

        const std::optional<PluginInfo> tides = pane.plugin(QStringLiteral("dash_tides"));
        pane.show();
        pane.askToRemove(*tides);
        auto* box = pane.findChild<QMessageBox*>(QStringLiteral("PluginRemovalConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Remove Dashboard Plugin"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This will disable the plugin and remove its approval state. Files on disk are not deleted."));
        box->reject();
        QCOMPARE(pane.selectedSlug().value_or(QString()), QStringLiteral("dash_tides"));

        // "Remove" collapses the plug-in at once, then the backend removes its approval.
        pane.askToRemove(*tides);
        QTRY_VERIFY((box = pane.findChild<QMessageBox*>(QStringLiteral("PluginRemovalConfirmation"))) && box->isVisible());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Remove"))
                button->click();
        QVERIFY(!pane.selectedSlug());
        QTRY_COMPARE_WITH_TIMEOUT(pane.plugin(QStringLiteral("dash_tides"))->effectiveStatus(),
                                  QStringLiteral("needs_review"), 10000);
    }

    // The shortcut is the stored one; a recorded one is stored and handed to the hotkey.
    void shortcutShowsAndStoresItsKey()
    {
        UserDefaults::standard().setValue(QStringLiteral("dashboard_hotkey"), QStringLiteral("cmd+option+j"));
        PreferencesViewModel model;
        HotkeyManager hotkeys(HotkeyProfile::dashboard);
        DashboardPluginsPrefsPane pane(&model, &hotkeys, PreferencesEnvironment{});
        auto* recorder = pane.findChild<HotkeyPreferenceRecorder*>();
        QVERIFY(recorder);
        QCOMPARE(recorder->shortcutString(), QStringLiteral("cmd+option+j"));
        recorder->onShortcutCommitted(QStringLiteral("control+shift+k"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("dashboard_hotkey")), QStringLiteral("control+shift+k"));
        QCOMPARE(hotkeys.key(), QStringLiteral("control+shift+k"));
        UserDefaults::standard().remove(QStringLiteral("dashboard_hotkey"));
    }

    void reloadWithoutBackendReportsTheStatus()
    {
        StaticBackendEndpoint idle;
        idle.setStartHandler([] {});
        PreferencesViewModel model;
        model.setBackend(&idle);
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        QVERIFY(pane.hotkeyNoteText().isEmpty());
        pane.reloadPlugins();
        QTRY_COMPARE_WITH_TIMEOUT(pane.listError().value_or(QString()), QStringLiteral("Reload failed (0)."), 30000);
    }

    // A request that reaches no server shows the one text for a failed exchange, never the
    // transport's own error.
    void unreachableBackendShowsTheFailureText_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("reload") << QStringLiteral("reload");
        QTest::newRow("toggle") << QStringLiteral("toggle");
        QTest::newRow("remove") << QStringLiteral("remove");
    }

    void unreachableBackendShowsTheFailureText()
    {
        QFETCH(QString, action);
        const QUrl nowhere = unreachableLoopbackURL();
        QVERIFY(nowhere.isValid());
        StaticBackendEndpoint unreachable(nowhere, m_backend.token());
        unreachable.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&unreachable);
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        if (action == QLatin1String("reload"))
            pane.reloadPlugins();
        else if (action == QLatin1String("toggle"))
            pane.togglePlugin(QStringLiteral("dash_clock"));
        else
            pane.removePlugin(QStringLiteral("dash_clock"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isReloading() && !pane.isToggling() && !pane.isLoading(), 30000);
        QCOMPARE(pane.listError().value_or(QString()), QStringLiteral("Backend unavailable."));
    }

    void shortcutHelpNamesKeysAsTheDesktopDoes()
    {
        PreferencesViewModel model;
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        QStringList texts;
        for (const QLabel* label : pane.findChildren<QLabel*>())
            texts << label->text();
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("Shortcut must include Ctrl, Alt, or Super.")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Default is Alt+Shift+D — Super+Alt+D is avoided because Super+Alt is the "
                                             "screen reader modifier")),
                 qPrintable(all));
        QVERIFY(!all.contains(QRegularExpression(QStringLiteral("[\u2318\u2325\u2303\u21e7]"))));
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
        DashboardPluginsPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.resize(620, 700);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isLoading() && !pane.plugins().isEmpty(), 10000);
        pane.selectPlugin(QStringLiteral("dash_broken"));
        QTest::qWait(100); // the rebuilt rows are laid out from the event loop
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("dashboard-plugins-pane-") + appearance.suffix())));
    }
};

KAVO_TEST(TestDashboardPluginsPrefsPane)
#include "TestDashboardPluginsPrefsPane.moc"
