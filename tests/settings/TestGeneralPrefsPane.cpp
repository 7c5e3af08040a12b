#include "app/OwnerProof.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/UserDefaults.h"
#include "settings/ChatDisplaySection.h"
#include "settings/CouncilModeSection.h"
#include "settings/DebugLoggingSection.h"
#include "settings/GeneralAppearanceSection.h"
#include "settings/GeneralPrefsPane.h"
#include "settings/GroundingSection.h"
#include "settings/QuickPromptShortcutSection.h"
#include "settings/ResultsSwitchingSection.h"
#include "settings/SegmentedPicker.h"
#include "settings/SetupResetSection.h"
#include "support/ReadyEndpoint.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// A preferences backend that answers GET "preferences" with `stored` and records every save,
// answering it with `saveStatus`.
struct GeneralPrefsBackend
{
    QJsonObject stored;
    int saveStatus = 200;
    ScriptedHttpServer server;
    OwnedEndpoint endpoint;

    explicit GeneralPrefsBackend(const QJsonObject& prefs)
        : stored(prefs)
    {
        server.setHandler([this](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST" && request.target.contains("preferences"))
                return ScriptedHttpServer::json(saveStatus, "{\"ok\":true}");
            return ScriptedHttpServer::json(200, QJsonDocument(stored).toJson(QJsonDocument::Compact));
        });
        endpoint = readyEndpoint(server.baseUrl(), QStringLiteral("token"));
    }

    QList<QJsonObject> saves() const
    {
        QList<QJsonObject> bodies;
        for (const auto& request : server.requests)
            if (request.method == "POST" && request.target.contains("preferences"))
                bodies << QJsonDocument::fromJson(request.body).object();
        return bodies;
    }

    // The owner's proof the last save carried, empty without one.
    QByteArray lastSaveProof() const
    {
        for (auto it = server.requests.crbegin(); it != server.requests.crend(); ++it)
            if (it->method == "POST" && it->target.contains("preferences"))
                return it->headers.value("x-kavo-owner-proof");
        return {};
    }
};

void loadInto(PreferencesViewModel& model, BackendEndpoint* endpoint)
{
    model.setBackend(endpoint);
    QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
    model.loadPreferences(endpoint);
    QVERIFY(loaded.wait(20000));
}

void pick(QComboBox* box, const QString& value)
{
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// The General pane: its loader, every control's save and the setup actions.
class TestGeneralPrefsPane : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;

private slots:
    void init()
    {
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
    }
    void cleanup()
    {
        DeviceOwnerAuthenticator::setCurrent(m_previousAuth);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->close();
    }

    void normalizedReasoningEffort_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("effort");
        QTest::newRow("low") << "low" << false << true << "low";
        QTest::newRow("xhigh") << "xhigh" << false << true << "xhigh";
        QTest::newRow("high spaced, any case") << "  HiGh \n" << false << true << "xhigh";
        QTest::newRow("max") << "max" << false << true << "xhigh";
        QTest::newRow("unknown with thinking") << "deep" << true << true << "medium";
        QTest::newRow("unknown without thinking") << "deep" << false << true << "off";
        QTest::newRow("nothing stored") << "" << false << false << "medium";
        QTest::newRow("only the flag, false") << "" << false << true << "off";
    }
    void normalizedReasoningEffort()
    {
        QFETCH(QString, stored);
        QFETCH(bool, thinking);
        QFETCH(bool, present);
        QFETCH(QString, effort);
        QCOMPARE(ChatDisplaySection::normalizedReasoningEffort(stored, thinking, present), effort);
    }

    void councilClamps_data()
    {
        QTest::addColumn<QByteArray>("council");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("daily");
        QTest::addColumn<int>("hourly");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("transcript");
        QTest::newRow("nothing") << QByteArray("{}") << "off" << 10 << 4 << 60 << false;
        QTest::newRow("out of range") << QByteArray("{\"daily_council_cap\":250,\"hourly_council_cap\":-3,\"council_batch_deadline_seconds\":30}") << "off" << 100 << 0 << 1 << false;
        QTest::newRow("3599 s") << QByteArray("{\"mode\":\"always\",\"council_batch_deadline_seconds\":3599}") << "always" << 10 << 4 << 59 << false;
        QTest::newRow("86399 s") << QByteArray("{\"council_batch_deadline_seconds\":86399}") << "off" << 10 << 4 << 1439 << false;
        QTest::newRow("a day or more") << QByteArray("{\"council_batch_deadline_seconds\":90000}") << "off" << 10 << 4 << 1440 << false;
        QTest::newRow("number 7200.0") << QByteArray("{\"council_batch_deadline_seconds\":7200.0,\"show_transcript_in_chat\":true}") << "off" << 10 << 4 << 120 << true;
        QTest::newRow("unknown mode, texts") << QByteArray("{\"mode\":\"sometimes\",\"daily_council_cap\":\"5\",\"show_transcript_in_chat\":1}") << "off" << 10 << 4 << 60 << false;
    }
    void councilClamps()
    {
        QFETCH(QByteArray, council);
        QFETCH(QString, mode);
        QFETCH(int, daily);
        QFETCH(int, hourly);
        QFETCH(int, minutes);
        QFETCH(bool, transcript);
        const CouncilModeSection::Loaded loaded = CouncilModeSection::read(QJsonDocument::fromJson(council).object());
        QCOMPARE(loaded.mode, mode);
        QCOMPARE(loaded.dailyCap, daily);
        QCOMPARE(loaded.hourlyCap, hourly);
        QCOMPARE(loaded.deadlineMinutes, minutes);
        QCOMPARE(loaded.showTranscript, transcript);
    }

    void resultsFooter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("breakout");
        QTest::addColumn<bool>("toast");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("hint");
        const QString always = "Voice mode ends when Kavo switches to Results.";
        const QString toastOn = "Includes a short banner when a result lands on another conversation. Catalog dots still appear if you turn this off. Opening Results from Voice stops the voice session.";
        const QString toastOff = "Background saves still add catalog dots; only the in-app banner is disabled.";
        const QString breakout = "Each new deliverable replaces the previous preview window. Durable copies stay in Results.";
        const QString alwaysHint = "Always switch to the Results workspace when a deliverable arrives.";
        QTest::newRow("defaults") << "always" << false << true << QStringList{always, toastOn} << alwaysHint;
        QTest::newRow("chat only, breakout") << "chatOnly" << true << true
                                             << QStringList{QStringLiteral("In Vault or Voice, Kavo saves the result and highlights the Results tab \u2014 switch when you\u2019re ready."), toastOn, breakout}
                                             << "Switch to Results only while Chat is the active workspace.";
        QTest::newRow("never, no toast") << "never" << false << false
                                         << QStringList{"Kavo saves the result and adds a dot on the Results tab. Use /preview or the Results tab to open it.", toastOff}
                                         << "Stay on the current workspace and show a badge on the Results tab.";
        QTest::newRow("unknown mode") << "sometimes" << false << true << QStringList{always, toastOn} << alwaysHint;
    }
    void resultsFooter()
    {
        QFETCH(QString, mode);
        QFETCH(bool, breakout);
        QFETCH(bool, toast);
        QFETCH(QStringList, lines);
        QFETCH(QString, hint);
        QCOMPARE(ResultsSwitchingSection::footerLines(mode, breakout, toast), lines);
        QCOMPARE(ResultsSwitchingSection::accessibilityHint(mode), hint);
    }

    void resultsControlsWriteUserDefaults()
    {
        ResultsSwitchingSection section;
        QCOMPARE(section.shownFooter().size(), 2);
        pick(section.modePicker(), "never");
        QCOMPARE(UserDefaults::standard().stringValue("kavo_results_auto_switch_mode_v1"), QStringLiteral("never"));
        section.breakoutSwitch()->setChecked(true);
        QCOMPARE(UserDefaults::standard().boolValue("kavo_results_auto_breakout_v1"), true);
        QCOMPARE(section.shownFooter(), ResultsSwitchingSection::footerLines("never", true, true));
        QCOMPARE(section.modePicker()->accessibleDescription(), ResultsSwitchingSection::accessibilityHint("never"));
    }

    void packOptions()
    {
        const QList<ThemePackSummary> packs{{"default", "Default", ThemePackSummary::Source::BuiltIn},
                                            {"dusk", "Dusk", ThemePackSummary::Source::User}};
        using Options = QList<QPair<QString, QString>>;
        QCOMPARE(GeneralAppearanceSection::packOptions(packs, "dusk"), (Options{{"default", "Default"}, {"dusk", "Dusk (user)"}}));
        QCOMPARE(GeneralAppearanceSection::packOptions(packs, "gone"),
                 (Options{{"default", "Default"}, {"dusk", "Dusk (user)"}, {"gone", "gone (missing)"}}));
    }

    void loadingWritesNothingAndControlsWaitForIt()
    {
        GeneralPrefsBackend backend(QJsonObject{
            {"theme", "dark"},
            {"_config_debug_enabled", true},
            {"_config_council", QJsonObject{{"mode", "on_request"}, {"daily_council_cap", 250}}},
            {"_config_grounding", QJsonObject{{"verify_mechanism", "ask_first"}, {"allow_public_escalation", true}}},
            {"reasoning_effort", " MAX "}});
        PreferencesViewModel model;
        GeneralPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.show();
        // Before the store has loaded, nothing that writes the backend can be changed.
        QVERIFY(!pane.council()->modePicker()->isEnabled());
        QVERIFY(!pane.debug()->debugSwitch()->isEnabled());
        QVERIFY(!pane.chat()->effortPicker()->isEnabled());
        QVERIFY(!pane.appearance()->themePicker()->isEnabled());
        loadInto(model, backend.endpoint.get());
        QTRY_VERIFY(pane.debug()->debugSwitch()->isEnabled());
        QCOMPARE(pane.appearance()->themePicker()->value(), QStringLiteral("dark"));
        QVERIFY(pane.debug()->debugSwitch()->isChecked());
        QCOMPARE(pane.council()->councilMode(), QStringLiteral("on_request"));
        QCOMPARE(pane.council()->dailyCap()->value(), 100);
        QCOMPARE(pane.grounding()->modePicker()->currentData().toString(), QStringLiteral("ask_first"));
        QVERIFY(pane.grounding()->publicWebSwitch()->isChecked());
        QCOMPARE(pane.chat()->effortPicker()->currentText(), QStringLiteral("High"));
        QTest::qWait(200);
        QVERIFY(backend.saves().isEmpty());
        QVERIFY(m_auth->reasons.isEmpty());
        EffectiveAppearance::shared().applyPreference(QStringLiteral("system"));
    }

    void controlsSaveExactBodies()
    {
        GeneralPrefsBackend backend(QJsonObject{{"_config_council", QJsonObject{{"mode", "on_request"}}}});
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        GeneralPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.show();
        auto lastSave = [&backend] { return backend.saves().isEmpty() ? QJsonObject() : backend.saves().last(); };
        auto settle = [&](int count) { QTRY_COMPARE_WITH_TIMEOUT(backend.saves().size(), count, 20000); };

        pane.appearance()->themePicker()->button("dark")->click();
        settle(1);
        QCOMPARE(lastSave(), (QJsonObject{{"theme", "dark"}}));
        QCOMPARE(EffectiveAppearance::shared().forcedAppearance(), std::optional(KavoAppearance::Dark));
        pane.appearance()->themePicker()->button("system")->click();
        settle(2);
        QCOMPARE(EffectiveAppearance::shared().forcedAppearance(), std::nullopt);
        pane.appearance()->resetButton()->click();
        settle(3);
        QCOMPARE(lastSave(), (QJsonObject{{"ui_theme_pack_light", "default"}, {"ui_theme_pack_dark", "default"}}));

        pane.council()->dailyCap()->setValue(0);
        settle(4);
        QCOMPARE(lastSave(), (QJsonObject{{"_config_council", QJsonObject{{"daily_council_cap", 0}, {"hourly_council_cap", 4}, {"council_batch_deadline_seconds", 3600}, {"show_transcript_in_chat", false}}}}));
        QTRY_VERIFY(pane.council()->deadlineMinutes()->isEnabled());
        QCOMPARE(pane.council()->dailyCap()->text(), QStringLiteral("Daily cap: unlimited"));
        pane.council()->deadlineMinutes()->setValue(90);
        settle(5);
        QCOMPARE(lastSave().value("_config_council").toObject().value("council_batch_deadline_seconds").toInt(), 5400);
        QTRY_VERIFY(!pane.council()->isSavingCaps());
        // The caps save kept the mode in the store's copy.
        QCOMPARE(model.preferenceValue("_config_council").value("mode").toString(), QStringLiteral("on_request"));

        pick(pane.grounding()->modePicker(), "off");
        settle(6);
        QCOMPARE(lastSave(), (QJsonObject{{"_config_grounding", QJsonObject{{"verify_mechanism", "off"}, {"allow_public_escalation", false}}}}));
        QTRY_VERIFY(!pane.grounding()->isSaving());
        QVERIFY(!pane.grounding()->publicWebSwitch()->isEnabled());

        pick(pane.chat()->effortPicker(), "xhigh");
        settle(7);
        QCOMPARE(lastSave(), (QJsonObject{{"reasoning_effort", "xhigh"}, {"enable_model_thinking", true}}));
        QTRY_VERIFY(!pane.chat()->isSaving());
        QVERIFY(pane.chat()->thinkBubblesSwitch()->isEnabled());
        pick(pane.chat()->effortPicker(), "off");
        settle(8);
        QCOMPARE(lastSave(), (QJsonObject{{"reasoning_effort", "off"}, {"enable_model_thinking", false}}));
        QTRY_VERIFY(!pane.chat()->thinkBubblesSwitch()->isEnabled());
        pane.chat()->verticalTabsSwitch()->setChecked(true);
        QVERIFY(UserDefaults::standard().boolValue("kavo_vertical_tab_strip_v1"));
        QCOMPARE(backend.saves().size(), 8);

        m_auth->answers = {true};
        pane.debug()->debugSwitch()->setChecked(true);
        settle(9);
        QCOMPARE(lastSave(), (QJsonObject{{"_config_debug_enabled", true}}));
        // Switching on follows the password check, so that save carries the owner's proof.
        QVERIFY(OwnerProof::isProofOf(backend.lastSaveProof(), QStringLiteral("token"), "POST", "/preferences",
                                      QByteArray("{\"_config_debug_enabled\":true}")));
        QTRY_VERIFY(pane.debug()->debugSwitch()->isEnabled());
        pane.debug()->debugSwitch()->setChecked(false);
        settle(10);
        QCOMPARE(lastSave(), (QJsonObject{{"_config_debug_enabled", false}}));
        QVERIFY(backend.lastSaveProof().isEmpty());
        QCOMPARE(m_auth->reasons, QStringList{"Authenticate to enable debug logging in Kavo."});
        EffectiveAppearance::shared().applyPreference(QStringLiteral("system"));
    }

    void councilAlwaysNeedsConfirmation()
    {
        GeneralPrefsBackend backend(QJsonObject{{"_config_council", QJsonObject{{"mode", "off"}, {"daily_council_cap", 7}}}});
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        GeneralPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.show();
        CouncilModeSection* council = pane.council();
        QVERIFY(!council->dailyCap()->isEnabled());
        pick(council->modePicker(), "always");
        QTRY_VERIFY(council->alwaysConfirmation());
        QCOMPARE(council->modePicker()->currentData().toString(), QStringLiteral("off"));
        council->alwaysConfirmation()->button(QMessageBox::Cancel)->click();
        QTest::qWait(100);
        QVERIFY(backend.saves().isEmpty());
        QCOMPARE(council->councilMode(), QStringLiteral("off"));

        pick(council->modePicker(), "always");
        QTRY_VERIFY(council->alwaysConfirmation());
        for (QAbstractButton* button : council->alwaysConfirmation()->buttons())
            if (button->text() == QLatin1String("Enable Always"))
                button->click();
        QTRY_COMPARE_WITH_TIMEOUT(backend.saves().size(), 1, 20000);
        QCOMPARE(backend.saves().last(), (QJsonObject{{"_config_council", QJsonObject{{"mode", "always"}}}}));
        QTRY_VERIFY(!council->isSavingMode());
        QCOMPARE(council->councilMode(), QStringLiteral("always"));
        QCOMPARE(model.preferenceValue("_config_council").value("daily_council_cap").toInt(), 7);

        // A failed save puts the mode back, silently.
        backend.saveStatus = 500;
        pick(council->modePicker(), "on_request");
        QTRY_COMPARE_WITH_TIMEOUT(backend.saves().size(), 2, 20000);
        QTRY_VERIFY(!council->isSavingMode());
        QCOMPARE(council->councilMode(), QStringLiteral("always"));
        QCOMPARE(council->modePicker()->currentData().toString(), QStringLiteral("always"));
    }

    void failedSavesPutControlsBack()
    {
        GeneralPrefsBackend backend(QJsonObject{{"theme", "system"}});
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        GeneralPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.show();
        backend.saveStatus = 500;
        pick(pane.grounding()->modePicker(), "ask_first");
        QTRY_COMPARE_WITH_TIMEOUT(backend.saves().size(), 1, 20000);
        QTRY_VERIFY(!pane.grounding()->isSaving());
        QCOMPARE(pane.grounding()->modePicker()->currentData().toString(), QStringLiteral("advisor"));

        pick(pane.chat()->effortPicker(), "low");
        QTRY_COMPARE_WITH_TIMEOUT(backend.saves().size(), 2, 20000);
        QTRY_VERIFY(!pane.chat()->isSaving());
        QCOMPARE(pane.chat()->effortPicker()->currentData().toString(), QStringLiteral("medium"));

        pane.debug()->debugSwitch()->setChecked(false);
        QVERIFY(!pane.debug()->debugSwitch()->isChecked());
        m_auth->answers = {true};
        pane.debug()->debugSwitch()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(pane.debug()->alert(), 20000);
        QCOMPARE(pane.debug()->alert()->informativeText(), QStringLiteral("Could not save the debug logging setting. Please try again."));
        QVERIFY(!pane.debug()->debugSwitch()->isChecked());
        QCOMPARE(backend.saves().size(), 3);
    }

    void debugAuthenticationRefusals_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << true << "Authentication is required to enable debug logging.";
        QTest::newRow("unavailable") << false << "Authentication is unavailable on this device. You can still change debug settings in ~/.kavo/kavo_config.toml.";
    }
    void debugAuthenticationRefusals()
    {
        QFETCH(bool, available);
        QFETCH(QString, message);
        GeneralPrefsBackend backend(QJsonObject{});
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        DebugLoggingSection section(&model);
        section.load();
        section.show();
        m_auth->available = available;
        m_auth->answers = {false};
        section.debugSwitch()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(section.alert(), 20000);
        QCOMPARE(section.alert()->text(), QStringLiteral("Debug logging update failed"));
        QCOMPARE(section.alert()->informativeText(), message);
        QVERIFY(!section.debugSwitch()->isChecked());
        QVERIFY(backend.saves().isEmpty());
    }

    void setupActionsAgainstTheStandin()
    {
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        const OwnedEndpoint endpoint = readyEndpoint(standin);
        PreferencesViewModel model;
        loadInto(model, endpoint.get());
        SetupResetSection section(&model);
        section.show();
        QCOMPARE(section.rerunButton()->text(), QStringLiteral("Re-run Initial Setup"));

        section.rerunButton()->click();
        QTRY_VERIFY(section.dialog());
        section.dialog()->button(QMessageBox::Cancel)->click();
        QTest::qWait(100);
        QVERIFY(!section.isRunningReset());

        section.rerunButton()->click();
        QTRY_VERIFY(section.dialog());
        for (QAbstractButton* button : section.dialog()->buttons())
            if (button->text() == QLatin1String("Re-run Setup"))
                button->click();
        QVERIFY(section.isRunningReset());
        QCOMPARE(section.fullResetButton()->text(), QStringLiteral("Working\u2026"));
        QVERIFY(!section.fullResetButton()->isEnabled());
        QVERIFY(section.identityButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!section.isRunningReset(), 30000);
        QVERIFY(section.dialog());
        QCOMPARE(section.dialog()->text(), QStringLiteral("Setup Reset"));
        QCOMPARE(section.dialog()->informativeText(), QStringLiteral("Components removed. Please restart Kavo to re-run setup."));
        section.dialog()->button(QMessageBox::Ok)->click();

        QSignalSpy reloaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        section.identityButton()->click();
        QTRY_VERIFY(section.dialog());
        for (QAbstractButton* button : section.dialog()->buttons())
            if (button->text() == QLatin1String("Reset identity && templates"))
                button->click();
        QVERIFY(reloaded.wait(30000));
        QVERIFY(QFile::exists(QDir::homePath() + "/.kavo/workspace/IDENTITY.md"));
        standin.stop();
    }

    void failedResetsAreShown()
    {
        GeneralPrefsBackend backend(QJsonObject{});
        backend.server.setHandler([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("setup") || request.target.contains("onboarding"))
                return ScriptedHttpServer::json(204, "");
            return ScriptedHttpServer::json(200, "{}");
        });
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        SetupResetSection section(&model);
        section.show();
        section.fullResetButton()->click();
        QTRY_VERIFY(section.dialog());
        for (QAbstractButton* button : section.dialog()->buttons())
            if (button->text() == QLatin1String("Full Reset"))
                button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!section.isRunningReset() && section.dialog() && section.dialog()->text() == QLatin1String("Reset Failed"), 30000);
        QCOMPARE(section.dialog()->informativeText(), QStringLiteral("Could not complete full reset. Check ~/.kavo/logs/ for details."));
        section.dialog()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!section.dialog());

        section.identityButton()->click();
        QTRY_VERIFY(section.dialog());
        for (QAbstractButton* button : section.dialog()->buttons())
            if (button->text() == QLatin1String("Reset identity && templates"))
                button->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.dialog() && section.dialog()->text() == QLatin1String("Reset Failed"), 30000);
    }

    void shortcutFieldShowsTheStoredShortcut()
    {
        QuickPromptShortcutSection section(nullptr);
        QCOMPARE(section.recorder()->shortcutString(), QStringLiteral("cmd+option+space"));
        QVERIFY(!section.showsWarning());
        section.checkRegistration();
        // The keys are named as this desktop's keyboards name them.
        QStringList texts;
        for (const QLabel* label : section.findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.join('\n').contains(QStringLiteral("It must include Ctrl, Alt, or Super.")), qPrintable(texts.join('\n')));
    }

    void theWarningNamesWhyTheShortcutIsNotRegistered_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("explanation");
        // No X11 display to grab on and no portal to bind through (this test's offscreen screen).
        QTest::newRow("no system-wide shortcuts")
            << "control+shift+space"
            << "This desktop offers Kavo no system-wide shortcuts, so this one works only while Kavo is the active app.";
        QTest::newRow("refused") << "control+shift+nokey"
                                 << "Another app is probably already using this combination. Pick a different shortcut "
                                    "above, then it will take effect immediately.";
    }

    void theWarningNamesWhyTheShortcutIsNotRegistered()
    {
        QFETCH(QString, stored);
        QFETCH(QString, explanation);
        UserDefaults::standard().setValue(QStringLiteral("global_hotkey"), stored);
        HotkeyManager manager(HotkeyProfile::quickPanel);
        manager.start();
        QuickPromptShortcutSection section(&manager);
        QVERIFY(section.showsWarning());
        QCOMPARE(section.explanationText(), explanation);
        manager.unregister();
        UserDefaults::standard().remove(QStringLiteral("global_hotkey"));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        GeneralPrefsBackend backend(QJsonObject{{"_config_council", QJsonObject{{"mode", "on_request"}}}});
        PreferencesViewModel model;
        loadInto(model, backend.endpoint.get());
        GeneralPrefsPane pane(&model, nullptr, PreferencesEnvironment{});
        pane.resize(640, 2400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.grab().save(shotPath("general-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestGeneralPrefsPane)
#include "TestGeneralPrefsPane.moc"
