#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/HotkeyManager.h"
#include "platform/UserDefaults.h"
#include "settings/AdvancedPrefsModel.h"
#include "settings/AdvancedPrefsPane.h"
#include "settings/PendingSkillsView.h"
#include "support/AccessibilityEar.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// The Advanced pane against the stand-in: shell access with a scripted owner check, the formula
// confirmation, webhook secrets, file-watcher rules across switch saves, Run now, the metrics
// with the review sheet, the utility model, and the pane rendered light and dark.
class TestAdvancedPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;

    int call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, QJsonObject* reply = nullptr)
    {
        return callStandinRoute(m_backend, method, path, body, reply);
    }

    QJsonObject storedPrefs()
    {
        QJsonObject prefs;
        call("GET", "/preferences", {}, &prefs);
        return prefs;
    }

    std::unique_ptr<PreferencesViewModel> loadedStore()
    {
        auto store = std::make_unique<PreferencesViewModel>();
        store->setBackend(m_endpoint.get());
        QSignalSpy loaded(store.get(), &PreferencesViewModel::loadFinished);
        store->loadPreferences(m_endpoint.get());
        loaded.wait(30000);
        return store;
    }

    static bool waitRefresh(AdvancedPrefsPane& pane)
    {
        QSignalSpy finished(pane.model(), &AdvancedPrefsModel::refreshFinished);
        return pane.model()->isRefreshing() ? finished.wait(30000) : true;
    }

    template<typename T> static T* child(QWidget& pane, const char* name)
    {
        return pane.findChild<T*>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_STANDIN_INSTALL_SECONDS", "0.2");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        AdvancedPrefsModel::setTranscriptionPollInterval(std::chrono::milliseconds(100));
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }
    void init()
    {
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
    }
    void cleanup() { DeviceOwnerAuthenticator::setCurrent(m_previousAuth); }

    // Where the owner cannot be asked at all (an account without a password), no prompt comes
    // up, nothing is stored, and the line under the switch says why it stays off.
    void shellWithoutAnOwnerCheckSaysWhy()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"allow_shell_execute", false}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        auto* shell = child<QCheckBox>(pane, "shellSwitch");
        m_auth->available = false;
        QSignalSpy finished(pane.model(), &AdvancedPrefsModel::actionFinished);
        // From the keyboard: the keys stay with the switch while it is off limits, and the
        // reason is heard as it shows.
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        shell->setFocus();
        QTRY_VERIFY(shell->hasFocus());
        AccessibilityEar ear;
        QTest::keyClick(shell, Qt::Key_Space);
        QVERIFY(finished.wait(30000));
        QVERIFY(!shell->isChecked());
        QVERIFY(shell->isEnabled());
        QTRY_VERIFY(shell->hasFocus());
        // Told once the keys have settled, as a reader breaks off what it reads when they move.
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heard;
        for (const AccessibilityEar::Heard& said : ear.announcements())
            heard << said.name;
        QCOMPARE(heard, QStringList{pane.model()->state().shellEnableError.value_or(QString())});
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(storedPrefs().value("allow_shell_execute").toBool(), false);
        const QString error = pane.model()->state().shellEnableError.value_or(QString());
        // One reason, not a request to authenticate beside it.
        QCOMPARE(error,
                 QStringLiteral("Your password cannot be asked for on this computer (for example, this account has "
                                "no password), so shell access cannot be turned on here."));
        bool shown = false;
        for (QLabel* label : pane.findChildren<QLabel*>())
            shown |= label->isVisible() && label->text() == error;
        QVERIFY2(shown, "the reason is on screen");
    }

    // While the owner is asked, the switch's busy mark is no stop of the keys: the focus waits
    // on no progress bar, Tab never lands on one, and the work running is heard once, each time.
    void theBusySwitchLeavesTheKeysWithNoIndicator()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"allow_shell_execute", false}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        auto* shell = child<QCheckBox>(pane, "shellSwitch");
        QSignalSpy finished(pane.model(), &AdvancedPrefsModel::actionFinished);
        for (int time = 0; time < 2; ++time) {
            shell->setFocus();
            QTRY_VERIFY(shell->hasFocus());
            AccessibilityEar ear;
            m_auth->hold = true;
            m_auth->answers = {false};
            QTest::keyClick(shell, Qt::Key_Space);
            QTRY_VERIFY(pane.model()->state().shellEnableInFlight);
            const auto busyStop = [](QWidget* widget) {
                QAccessibleInterface* heard = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
                return heard && (heard->role() == QAccessible::ProgressBar || heard->role() == QAccessible::Animation);
            };
            QWidget* waits = QApplication::focusWidget();
            QVERIFY2(!busyStop(waits), qPrintable(QString::number(time)));
            // Where the keys wait is heard as the switch at work, on screen at its size.
            QVERIFY(waits && waits->isVisible() && !waits->size().isEmpty());
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(waits);
            QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Allow shell command execution"));
            QCOMPARE(heard->role(), QAccessible::CheckBox);
            QVERIFY(heard->state().busy && heard->state().disabled && !heard->state().focusable);
            QCOMPARE(bool(heard->state().checked), shell->isChecked());
            // Heard once, as the keys settled on it.
            QTRY_VERIFY(!AccessibleFocusHold::isHeld());
            int heardWaiting = 0;
            for (const AccessibilityEar::Heard& said : ear.ofType(QAccessible::Focus))
                heardWaiting += said.object == waits && said.name == QStringLiteral("Allow shell command execution") ? 1 : 0;
            QStringList all;
            for (const AccessibilityEar::Heard& said : ear.heard())
                all << QStringLiteral("%1:%2:%3:%4").arg(int(said.type)).arg(said.name).arg(int(said.role)).arg(said.object == waits);
            QVERIFY2(heardWaiting == 1, qPrintable(all.join('|')));
            for (int press = 0; press < 4; ++press) {
                QTest::keyClick(QApplication::focusWidget(), press % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
                QVERIFY2(!busyStop(QApplication::focusWidget()), qPrintable(QString::number(press)));
            }
            if (waits)
                waits->setFocus();
            m_auth->hold = false;
            QVERIFY(finished.wait(30000));
            QTRY_VERIFY(shell->isEnabled());
            // The work done, the keys are the switch's again, and it is heard as itself.
            QTRY_VERIFY(shell->hasFocus());
            QVERIFY(!QAccessible::queryAccessibleInterface(waits)->state().busy);
        }
    }

    void shellNeedsTheOwner()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"allow_shell_execute", false}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        auto* shell = child<QCheckBox>(pane, "shellSwitch");
        // Refused: the switch goes back off and says why; nothing was stored.
        m_auth->answers = {false};
        QSignalSpy finished(pane.model(), &AdvancedPrefsModel::actionFinished);
        shell->click();
        QVERIFY(!shell->isEnabled());
        QVERIFY(finished.wait(30000));
        QVERIFY(!shell->isChecked());
        QCOMPARE(pane.model()->state().shellEnableError.value_or(QString()),
                 QStringLiteral("Could not enable shell access. Authenticate with your password, or check that the "
                                "backend is running."));
        QCOMPARE(storedPrefs().value("allow_shell_execute").toBool(), false);
        QCOMPARE(m_auth->reasons.size(), 1);
        // Approved: stored, the error line cleared, and the brew form may install.
        m_auth->answers = {true};
        shell->click();
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(shell->isChecked() && shell->isEnabled(), 30000);
        QVERIFY(!pane.model()->state().shellEnableError);
        QCOMPARE(storedPrefs().value("allow_shell_execute").toBool(), true);
        // A reload after the capability notice asks no owner again.
        QVERIFY(waitRefresh(pane));
        QCOMPARE(m_auth->reasons.size(), 2);
    }

    // The switch starts and stops the screen-context key; a refused registration shows the
    // failure box until the switch goes off, and Retry keeps the in-app monitor on.
    void screenContextSwitchAndFailureBox()
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue(QStringLiteral("kavo_screen_context_enabled"), false);
        // A combination no grab can take, so registration fails on every display.
        defaults.setValue(QStringLiteral("screen_context_hotkey"), QStringLiteral("shift+option+nosuchkey"));
        const auto restore = qScopeGuard([&defaults] {
            defaults.setValue(QStringLiteral("kavo_screen_context_enabled"), false);
            defaults.setValue(QStringLiteral("screen_context_hotkey"), QStringLiteral("shift+option+s"));
        });
        HotkeyManager manager(HotkeyProfile::screenContext);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), &manager, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        auto* toggle = child<QCheckBox>(pane, "screenContextSwitch");
        QVERIFY(!toggle->isChecked());
        QVERIFY(!pane.showsShortcutFailureBox());
        QCOMPARE(manager.registrationStatus().kind(), HotkeyManager::RegistrationStatus::Kind::inactive);

        toggle->click();
        QVERIFY(defaults.boolValue(QStringLiteral("kavo_screen_context_enabled"), false));
        QVERIFY(manager.didStart());
        QCOMPARE(manager.registrationStatus().kind(), HotkeyManager::RegistrationStatus::Kind::unavailable);
        QVERIFY(pane.showsShortcutFailureBox());

        QPushButton* retry = nullptr;
        for (QPushButton* candidate : pane.findChildren<QPushButton*>())
            if (candidate->text() == QStringLiteral("Retry"))
                retry = candidate;
        QVERIFY(retry);
        retry->click();
        QVERIFY(manager.localMonitorActive());
        QVERIFY(pane.showsShortcutFailureBox());

        toggle->click();
        QVERIFY(!defaults.boolValue(QStringLiteral("kavo_screen_context_enabled"), true));
        QCOMPARE(manager.registrationStatus().kind(), HotkeyManager::RegistrationStatus::Kind::inactive);
        QVERIFY(!manager.localMonitorActive());
        QVERIFY(!pane.showsShortcutFailureBox());
        // Retry after the switch went off registers nothing.
        pane.retryScreenContextHotkey();
        QCOMPARE(manager.registrationStatus().kind(), HotkeyManager::RegistrationStatus::Kind::inactive);
    }

    void formulaInstallIsConfirmed()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"allow_shell_execute", true}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        AdvancedPrefsModel* model = pane.model();
        QStringList asked;
        bool answer = false;
        // The question's box names the command on its last line; the answer is a click on it.
        const auto answerQuestion = [&] {
            if (!QTest::qWaitFor([&] { return pane.brewConfirmation() != nullptr; }, 30000))
                return false;
            asked.append(pane.brewConfirmation()->informativeText().section(u'\n', -1));
            const QString button = answer ? QStringLiteral("Install") : QStringLiteral("Cancel");
            for (QAbstractButton* shown : pane.brewConfirmation()->buttons())
                if (shown->text() == button)
                    shown->click();
            return true;
        };
        auto* install = child<QPushButton>(pane, "brewInstall");
        QVERIFY(!install->isEnabled());
        model->setDraft(&AdvancedPrefsState::brewFormula, QStringLiteral("  ffmpeg "));
        model->setDraft(&AdvancedPrefsState::brewTap, QStringLiteral("homebrew/core"));
        QVERIFY(install->isEnabled());
        QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
        install->click();
        QVERIFY(answerQuestion());
        // A refusal ends without a request, maybe before the click returns.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(asked, QStringList{"brew tap homebrew/core && brew install ffmpeg"});
        QVERIFY(!model->state().showInstallAlert);
        answer = true;
        install->click();
        QVERIFY(answerQuestion());
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().installAlertTitle, QStringLiteral("Kavo's private package folder"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.installAlert() != nullptr, 30000);
        pane.installAlert()->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().showInstallAlert, 30000);
        // A name outside the grammar is the backend's refusal, shown as such.
        model->setDraft(&AdvancedPrefsState::brewFormula, QStringLiteral("ffmpeg;id"));
        model->setDraft(&AdvancedPrefsState::brewTap, QString());
        install->click();
        QVERIFY(answerQuestion());
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().installAlertTitle, QStringLiteral("Kavo's private package folder install failed"));
        QCOMPARE(model->state().installAlertMessage, QStringLiteral("Not a formula name."));
    }

    void webhookSecretsShowOnce()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"webhooks_enabled", true}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        AdvancedPrefsModel* model = pane.model();
        QVERIFY(model->state().webhooksEnabled);
        QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
        model->setDraft(&AdvancedPrefsState::webhookNewSourceName, QStringLiteral(" zapier "));
        child<QPushButton>(pane, "addSource")->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().webhookInfoAlertTitle, QStringLiteral("HMAC secret for zapier"));
        const QString secret = model->state().webhookInfoAlertMessage;
        QVERIFY(secret.size() >= 32);
        QCOMPARE(model->state().webhookNewSourceName, QString());
        QCOMPARE(model->state().webhookSources.size(), 1);
        QCOMPARE(model->state().webhookSources.first().capability, QStringLiteral("notify_only"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.webhookAlert() != nullptr, 30000);
        // "Copy secret": on the clipboard, marked secret; the message leaves the state.
        pane.webhookAlert()->findChild<QPushButton*>(QStringLiteral("copySecret"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().showWebhookInfoAlert, 30000);
        QCOMPARE(model->state().webhookInfoAlertMessage, QString());
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), secret);
        QCOMPARE(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        // A refused name is shown with the backend's reason and stays in the field.
        model->setDraft(&AdvancedPrefsState::webhookNewSourceName, QStringLiteral("bad name"));
        model->addWebhookSource();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().webhookInfoAlertTitle, QStringLiteral("Could not add source"));
        QCOMPARE(model->state().webhookNewSourceName, QStringLiteral("bad name"));
        model->dismissWebhookAlert(false);
        // Outbound: https only (loopback http allowed); the new target lists without its secret.
        model->setDraft(&AdvancedPrefsState::outboundNewSlug, QStringLiteral("notes"));
        model->setDraft(&AdvancedPrefsState::outboundNewURL, QStringLiteral("http://example.com/hook"));
        model->addOutboundWebhook();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().webhookInfoAlertTitle, QStringLiteral("Could not add outbound target"));
        QCOMPARE(model->state().outboundNewURL, QStringLiteral("http://example.com/hook"));
        model->dismissWebhookAlert(false);
        model->setDraft(&AdvancedPrefsState::outboundNewURL, QStringLiteral("https://example.com/hook"));
        model->addOutboundWebhook();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().webhookInfoAlertTitle, QStringLiteral("Outbound HMAC secret for notes"));
        QCOMPARE(model->state().outboundWebhooks.size(), 1);
        QVERIFY(model->state().outboundWebhooks.first().value("has_secret").toBool());
        QCOMPARE(model->state().outboundNewSlug, QString());
        model->dismissWebhookAlert(false);
        QVERIFY(model->webhookURL(QString())->toString().endsWith(QStringLiteral("/webhook/%3Csource%3E")));
        QVERIFY(model->webhookURL(QStringLiteral("zapier"))->toString().endsWith(QStringLiteral("/webhook/zapier")));
    }

    void fileWatcherRulesSurviveSwitchSaves()
    {
        const QJsonObject rule{{"name", "shots"}, {"path", "~/Desktop"}, {"glob", "*.png"}, {"recursive", false},
                               {"debounce_sec", 2}, {"capability", "notify_only"}, {"extra", "kept"}};
        QCOMPARE(call("POST", "/preferences",
                      QJsonObject{{"_config_file_watcher", QJsonObject{{"enabled", false}, {"rules", QJsonArray{rule}}}}}),
                 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        AdvancedPrefsModel* model = pane.model();
        QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
        child<QCheckBox>(pane, "fileWatcherSwitch")->click();
        QVERIFY(finished.wait(30000));
        // The switch sent only "enabled"; the mirror and the backend keep the rule.
        QCOMPARE(store->preferenceValue("_config_file_watcher").value("rules").toArray().size(), 1);
        model->loadFromPreferences();
        QCOMPARE(model->state().fileWatcherRules.size(), 1);
        model->setDraft(&AdvancedPrefsState::fwNewName, QStringLiteral("notes"));
        model->setDraft(&AdvancedPrefsState::fwNewPath, QStringLiteral("~/Notes"));
        model->setDraft(&AdvancedPrefsState::fwNewGlob, QStringLiteral(" *.md"));
        model->addFileWatcherRule();
        QVERIFY(finished.wait(30000));
        const QJsonObject stored = storedPrefs().value("_config_file_watcher").toObject();
        QVERIFY(stored.value("enabled").toBool());
        QCOMPARE(stored.value("rules").toArray().size(), 2);
        QCOMPARE(stored.value("rules").toArray().at(0).toObject().value("extra").toString(), QStringLiteral("kept"));
        QCOMPARE(stored.value("rules").toArray().at(1).toObject().value("glob").toString(), QStringLiteral(" *.md"));
        model->removeFileWatcherRule(0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(storedPrefs().value("_config_file_watcher").toObject().value("rules").toArray().size(), 1);
    }

    void runNowMetricsAndReview()
    {
        QCOMPARE(call("POST", "/test/evolution/signals",
                      QJsonObject{{"signals", QJsonArray{QJsonObject{{"source", "kanban"}, {"success", true}},
                                                         QJsonObject{{"source", "kanban"}, {"success", false}},
                                                         QJsonObject{{"source", "research"}, {"success", true}}}}}),
                 200);
        QCOMPARE(call("POST", "/test/skills/archived", QJsonObject{{"names", QJsonArray{"a", "b", "c", "d", "e", "f", "g"}}}), 200);
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"_config_text_evolution", QJsonObject{{"enabled", true}, {"keep", 1}}}}), 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        AdvancedPrefsModel* model = pane.model();
        QVERIFY(model->state().capabilityMetricsLoaded);
        QCOMPARE(model->state().capabilityMetricsTotal, qint64(3));
        QCOMPARE(child<QLabel>(pane, "rate_kanban")->text(), QStringLiteral("50% (1/2)"));
        QCOMPARE(child<QLabel>(pane, "metricsHeading")->text(), QStringLiteral("Task completion (last 30 days)"));
        QCOMPARE(child<QLabel>(pane, "archivedLine")->text(), QStringLiteral("Archived workflows (7): a, b, c, d, e, f"));
        QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
        child<QPushButton>(pane, "runNow")->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().reflectionInfoMessage, QStringLiteral("Wrote insights block. Opened 0 follow-up loops."));
        QVERIFY(!model->state().reflectionLastWeek.isEmpty());
        QVERIFY(child<QLabel>(pane, "reflectionLastRun")->text().startsWith(QStringLiteral("Last run: ")));
        // Workflow learning off keeps the section's other keys.
        child<QCheckBox>(pane, "textEvolutionSwitch")->click();
        QVERIFY(finished.wait(30000));
        const QJsonObject evolution = storedPrefs().value("_config_text_evolution").toObject();
        QCOMPARE(evolution.value("enabled").toBool(true), false);
        QCOMPARE(evolution.value("keep").toInt(), 1);
        // The review sheet: where the pending list goes, and a metrics load when it closes.
        model->showPendingSkills();
        QTRY_VERIFY_WITH_TIMEOUT(pane.pendingSkillsSheet() != nullptr, 30000);
        QVERIFY(pane.pendingSkillsSheet()->findChild<PendingSkillsView*>());
        pane.pendingSkillsSheet()->reject();
        QVERIFY(finished.wait(30000));
        QVERIFY(!model->state().showPendingSkills);
    }

    // A stored count beyond a stepper's range shows as stored; a step past the range lands on
    // its end, and that is what is saved.
    void skillsSteppersKeepTheirRange()
    {
        QCOMPARE(call("POST", "/preferences", QJsonObject{{"skills_curator_interval_hours", 1000}, {"skills_stale_after_days", 364}}),
                 200);
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        auto* interval = child<QSpinBox>(pane, "intervalStepper");
        QCOMPARE(interval->value(), 1000);
        interval->setValue(1001);
        QCOMPARE(interval->value(), 720);
        QCOMPARE(pane.model()->state().skillsCuratorIntervalHours, qint64(720));
        auto* stale = child<QSpinBox>(pane, "staleStepper");
        stale->stepUp();
        stale->stepUp();
        QCOMPARE(stale->value(), 365);
        QTRY_COMPARE_WITH_TIMEOUT(storedPrefs().value("skills_stale_after_days").toInt(), 365, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(storedPrefs().value("skills_curator_interval_hours").toInt(), 720, 30000);
    }

    void optionalGroupOpensOnSearchAndWork()
    {
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QStringLiteral("   "), PreferencesEnvironment{});
        pane.show();
        QVERIFY(waitRefresh(pane));
        AdvancedPrefsModel* model = pane.model();
        QVERIFY(!model->state().optionalCapabilitiesExpanded);
        pane.setSidebarSearchQuery(QStringLiteral("kraken"));
        QVERIFY(model->state().optionalCapabilitiesExpanded);
        pane.setSidebarSearchQuery(QString());
        QVERIFY(model->state().optionalCapabilitiesExpanded);
        model->setOptionalCapabilitiesExpanded(false);
        QVERIFY(child<QToolButton>(pane, "optionalCapabilitiesDisclosure")->isVisible());
        // Work opens it, and it stays open until the work ends.
        QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
        child<QPushButton>(pane, "krakenInstall")->click();
        QVERIFY(model->state().optionalCapabilitiesExpanded);
        model->setOptionalCapabilitiesExpanded(false);
        QVERIFY(model->state().optionalCapabilitiesExpanded);
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->state().installAlertTitle, QStringLiteral("Kraken OCR"));
        model->dismissInstallAlert();
        model->setOptionalCapabilitiesExpanded(false);
        QVERIFY(!model->state().optionalCapabilitiesExpanded);
    }

    void stateOutlivesThePane()
    {
        auto store = loadedStore();
        {
            AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
            pane.model()->setDraft(&AdvancedPrefsState::fwNewName, QStringLiteral("draft"));
        }
        AdvancedPrefsPane again(store.get(), nullptr, QString(), PreferencesEnvironment{});
        QCOMPARE(again.model()->state().fwNewName, QStringLiteral("draft"));
        QCOMPARE(child<QLineEdit>(again, "fwName")->text(), QStringLiteral("draft"));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        auto store = loadedStore();
        AdvancedPrefsPane pane(store.get(), nullptr, QString(), PreferencesEnvironment{});
        pane.model()->setOptionalCapabilitiesExpanded(true);
        pane.resize(760, 900);
        pane.show();
        QVERIFY(waitRefresh(pane));
        pane.model()->dismissInstallAlert();
        pane.model()->dismissWebhookAlert(false);
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCoreApplication::processEvents();
        // The whole form, section by section, as one tall picture.
        QWidget* content = pane.findChild<QScrollArea*>()->widget();
        content->resize(740, content->sizeHint().height());
        for (int top = 0, part = 1; top < content->height(); top += 1100, ++part)
            QVERIFY(content->grab(QRect(0, top, content->width(), 1100))
                        .save(shotPath(QStringLiteral("advanced-prefs-%1-%2").arg(appearance.suffix()).arg(part))));
        QVERIFY(pane.grab().save(shotPath("advanced-prefs-top-" + appearance.suffix())));
    }
};

KAVO_TEST(TestAdvancedPrefsPane)
#include "TestAdvancedPrefsPane.moc"
