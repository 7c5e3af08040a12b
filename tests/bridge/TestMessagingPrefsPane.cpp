#include "app/AwaitTask.h"
#include "app/PreferencesViewModel.h"
#include "bridge/MessagingGatewaySettings.h"
#include "bridge/MessagingPrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// The Messaging pane against the stand-in's preferences and checks.
class TestMessagingPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    QJsonObject stored() { return m_standin.storedValue(QStringLiteral("_config_messaging")).toObject(); }

    void seed(const QJsonObject& section)
    {
        PreferencesViewModel writer;
        writer.setBackend(m_standin.endpoint());
        QVERIFY(awaitTask<bool>([&writer, section](CancelToken token) {
                    return writer.saveAndWait(token, QJsonObject{{"_config_messaging", section}});
                }).value_or(false));
    }

    void loadInto(PreferencesViewModel& model) { QVERIFY(m_standin.fill(model)); }

    static void closeAlertWithEscape(MessagingPrefsPane& pane)
    {
        QPointer<QMessageBox> alert = pane.alert();
        QVERIFY(alert);
        QVERIFY(QTest::qWaitForWindowExposed(alert.data()));
        QTest::keyClick(alert.data(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(alert.isNull() || !alert->isVisible(), 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
    }
    void cleanupTestCase()
    {
        m_standin.stop();
    }

    void commaLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("spaces and empty pieces") << " A ,, B ,  ," << QStringList{"A", "B"};
        QTest::newRow("duplicates stay") << "x,x" << QStringList{"x", "x"};
        QTest::newRow("line break kept") << "a\n,b" << QStringList{"a\n", "b"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void commaLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(MessagingGatewaySettings::commaList(text), items);
    }

    void loadingDefaultsAndStoredValues()
    {
        MessagingGatewaySettings settings;
        settings.discordChannels = "kept";
        settings.load({});
        QCOMPARE(settings.rateLimitSeconds, 5);
        QCOMPARE(settings.discordPrefix, QStringLiteral("!"));
        QCOMPARE(settings.imessagePrefix, QStringLiteral("Kavo "));
        QCOMPARE(settings.imessageReplyMarker, QStringLiteral("🤖"));
        QCOMPARE(settings.imessagePollSeconds, 3);
        QCOMPARE(settings.discordChannels, QStringLiteral("kept"));
        QCOMPARE(settings.promptExample(), QStringLiteral("Kavo what’s on my calendar?"));

        settings.load(QJsonObject{{"rate_limit_seconds", "9"},
                                  {"discord", QJsonObject{{"channels", QJsonArray{123, 456}}, {"token", "Y"}}},
                                  {"imessage", QJsonObject{{"self_handles", QJsonArray{"a", "b"}}, {"prefix", "  "}}}});
        QCOMPARE(settings.rateLimitSeconds, 5);
        QCOMPARE(settings.discordChannels, QStringLiteral("123, 456"));
        QCOMPARE(settings.discordToken, QStringLiteral("Y"));
        QCOMPARE(settings.imessageSelfHandles, QStringLiteral("a, b"));
        QCOMPARE(settings.promptExample(), QStringLiteral("Kavo what’s on my calendar?"));
        const QJsonObject section = settings.section(std::nullopt);
        QCOMPARE(section.value("imessage").toObject().value("max_messages_per_poll").toInt(), 5);
        QVERIFY(!section.value("discord").toObject().contains("token"));
        QCOMPARE(settings.section(QString()).value("discord").toObject().value("token_clear").toBool(), true);
    }

    void checkMessages_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("handles");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fillIn");
        QTest::newRow("count") << QJsonObject{{"ok", true}, {"matched_last_7_days", 2}} << "x"
                               << "Messages access OK. 2 Note-to-Self message(s) in the last 7 days would have matched your prefix." << "";
        QTest::newRow("message") << QJsonObject{{"ok", true}, {"message", "Fine."}, {"candidates", QJsonArray{"A"}}} << "x" << "Fine." << "";
        QTest::newRow("fill in") << QJsonObject{{"ok", true}, {"candidates", QJsonArray{"A", "B"}}} << "  "
                                 << "Filled in your Messages accounts:\n\n  • A\n  • B\n\nTurn on the toggle above, then text yourself “Kavo hello”." << "A, B";
        QTest::newRow("string ok") << QJsonObject{{"ok", "true"}} << "" << "Access check failed." << "";
        QTest::newRow("error") << QJsonObject{{"ok", false}, {"error", "No."}, {"message", "M"}} << "" << "No." << "";
    }
    void checkMessages()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, handles);
        QFETCH(QString, message);
        QFETCH(QString, fillIn);
        QString filled;
        QCOMPARE(MessagingGatewaySettings::accessCheckMessage(reply, handles, "Kavo ", &filled), message);
        QCOMPARE(filled, fillIn);
        QCOMPARE(MessagingGatewaySettings::discordTestMessage(QJsonObject{}), QStringLiteral("Unknown error."));
        QCOMPARE(MessagingGatewaySettings::discordTestMessage(QJsonObject{{"ok", true}}), QStringLiteral("Connection successful."));
    }

    void loadsEditsAndSaves()
    {
        seed(QJsonObject{{"enabled", true},
                         {"rate_limit_seconds", 7},
                         {"discord", QJsonObject{{"enabled", true}, {"channels", QJsonArray{"9"}}, {"prefix", "?"}}},
                         {"imessage", QJsonObject{{"enabled", true}, {"self_handles", QJsonArray{"+15551234567"}}, {"poll_seconds", 99}}}});
        PreferencesViewModel model;
        MessagingPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &MessagingPrefsPane::loaded);
        pane.show();
        // Before the first load nothing is written.
        pane.field(MessagingPrefsPane::Field::ImessagePrefix)->setText("Hey ");
        pane.saveNow();
        loadInto(model);
        QVERIFY(loaded.wait(20000));
        QVERIFY(pane.gatewaySwitch()->isChecked());
        QCOMPARE(pane.rateLimitStepper()->value(), 7);
        QCOMPARE(pane.pollStepper()->value(), 30); // clamped to the stepper's range
        QCOMPARE(pane.field(MessagingPrefsPane::Field::ImessageHandles)->text(), QStringLiteral("+15551234567"));
        QCOMPARE(pane.field(MessagingPrefsPane::Field::DiscordChannels)->text(), QStringLiteral("9"));
        QCOMPARE(pane.field(MessagingPrefsPane::Field::ImessagePrefix)->text(), QStringLiteral("Kavo "));
        QVERIFY(!pane.testConnectionButton()->isEnabled());

        pane.mentionSwitch()->setChecked(true);
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("discord").toObject().value("mention_required").toBool(), true, 20000);

        QLineEdit* channels = pane.field(MessagingPrefsPane::Field::DiscordChannels);
        channels->setText(" 1 ,, 2 ");
        emit channels->textEdited(channels->text());
        QSignalSpy saved(&pane, &MessagingPrefsPane::saveFinished);
        emit channels->returnPressed();
        QVERIFY(saved.wait(20000));
        QCOMPARE(stored().value("discord").toObject().value("channels").toArray(), (QJsonArray{"1", "2"}));

        // The bot token goes to the backend once and never comes back.
        QLineEdit* token = pane.field(MessagingPrefsPane::Field::DiscordToken);
        token->setText("bot-secret");
        emit token->textEdited(token->text());
        QVERIFY(pane.testConnectionButton()->isEnabled());
        QVERIFY(pane.messagingConfig().value("discord").toObject().contains("token"));
        pane.discordSaveButton()->click();
        QVERIFY(saved.wait(20000));
        const QJsonObject discord = stored().value("discord").toObject();
        QVERIFY(!discord.contains("token"));
        QCOMPARE(discord.value("token_set").toBool(), true);
        QVERIFY(!pane.messagingConfig().value("discord").toObject().contains("token"));
        QVERIFY(!model.prefs().value("_config_messaging").toObject().value("discord").toObject().contains("token"));
    }

    // Each switch: its label, its key in the section (`group` its part, empty for the section's
    // own), false shown for a stored value that is no Boolean, and a toggle that sends the whole
    // section at once, its other keys and a typed token not yet sent included.
    void switchesSaveTheWholeSection_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::newRow("gateway") << "Enable messaging gateway" << "" << "enabled";
        QTest::newRow("iMessage") << "Enable iMessage Note to Self" << "imessage" << "enabled";
        QTest::newRow("Discord") << "Enable Discord bot" << "discord" << "enabled";
        QTest::newRow("mention") << "Require @mention" << "discord" << "mention_required";
    }
    void switchesSaveTheWholeSection()
    {
        QFETCH(QString, label);
        QFETCH(QString, group);
        QFETCH(QString, key);
        seed(QJsonObject{{"enabled", "on"},
                         {"rate_limit_seconds", 7},
                         {"discord", QJsonObject{{"enabled", "on"}, {"mention_required", "on"}, {"prefix", "?"},
                                                 {"token_clear", true}}},
                         {"imessage", QJsonObject{{"enabled", "on"}, {"prefix", "Yo "}}}});
        PreferencesViewModel model;
        MessagingPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &MessagingPrefsPane::loaded);
        pane.show();
        loadInto(model);
        QVERIFY(loaded.wait(20000));
        QCheckBox* toggle = nullptr;
        for (QCheckBox* box : {pane.gatewaySwitch(), pane.imessageSwitch(), pane.discordSwitch(), pane.mentionSwitch()})
            if (box->text() == label)
                toggle = box;
        QVERIFY2(toggle, qPrintable(label));
        QVERIFY(!toggle->isChecked());

        QLineEdit* token = pane.field(MessagingPrefsPane::Field::DiscordToken);
        token->setText("row-token");
        emit token->textEdited(token->text());
        toggle->click();
        const auto part = [this, group] {
            const QJsonObject section = stored();
            return group.isEmpty() ? section : section.value(group).toObject();
        };
        QTRY_COMPARE_WITH_TIMEOUT(part().value(key), QJsonValue(true), 20000);
        const QJsonObject section = stored();
        QCOMPARE(section.value("rate_limit_seconds").toInt(), 7);
        QCOMPARE(section.value("discord").toObject().value("prefix").toString(), QStringLiteral("?"));
        QCOMPARE(section.value("imessage").toObject().value("prefix").toString(), QStringLiteral("Yo "));
        QVERIFY(section.value("discord").toObject().value("token_set").toBool());
        QVERIFY(!pane.messagingConfig().value("discord").toObject().contains("token"));
        seed(MessagingGatewaySettings().section(QString()));
    }

    void focusLeavingAFieldSavesOnce()
    {
        PreferencesViewModel model;
        MessagingPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &MessagingPrefsPane::loaded);
        pane.show();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        QLineEdit* handles = pane.field(MessagingPrefsPane::Field::ImessageHandles);
        QLineEdit* prefix = pane.field(MessagingPrefsPane::Field::ImessagePrefix);
        QSignalSpy changes(&model, &PreferencesViewModel::prefsChanged);
        // Before the first load a focus change writes nothing.
        handles->setFocus();
        prefix->setFocus();
        prefix->clearFocus();
        QCOMPARE(changes.count(), 0);
        loadInto(model);
        QVERIFY(loaded.wait(20000));
        changes.clear();
        handles->setFocus();
        QTRY_VERIFY(handles->hasFocus());
        QCOMPARE(changes.count(), 0);
        handles->setText("+1 555 000 1111");
        emit handles->textEdited(handles->text());
        prefix->setFocus();
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(model.prefs().value("_config_messaging").toObject().value("imessage").toObject().value("self_handles").toArray(),
                 (QJsonArray{"+1 555 000 1111"}));
    }

    // Every stop Tab makes in the pane shows that it has the focus, in both looks.
    void everyTabStopIsMarked_data() { addAppearanceRows(); }
    void everyTabStopIsMarked()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        loadInto(model);
        TabWalkHost host{KavoLayout::Modern, QSize(760, 1000)};
        auto* pane = new MessagingPrefsPane(&model, PreferencesEnvironment{}, &host);
        QSignalSpy loaded(pane, &MessagingPrefsPane::loaded);
        host.addPart(pane);
        QVERIFY(host.showActive());
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    // "Save" pressed from the keyboard: the keys stay in the pane while it reads "Saving…" and
    // are on the button again when the save has ended.
    void saveKeepsTheKeys_data()
    {
        QTest::addColumn<bool>("discord");
        QTest::newRow("iMessage") << false;
        QTest::newRow("Discord") << true;
    }
    void saveKeepsTheKeys()
    {
        QFETCH(bool, discord);
        PreferencesViewModel model;
        loadInto(model);
        TabWalkHost host{KavoLayout::Modern, QSize(760, 1000)};
        auto* pane = new MessagingPrefsPane(&model, PreferencesEnvironment{}, &host);
        QSignalSpy loaded(pane, &MessagingPrefsPane::loaded);
        host.addPart(pane);
        QVERIFY(host.showActive());
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        QPushButton* save = discord ? pane->discordSaveButton() : pane->imessageSaveButton();
        QSignalSpy saved(pane, &MessagingPrefsPane::saveFinished);
        save->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(save->hasFocus());
        QTest::keyClick(save, Qt::Key_Space);
        QVERIFY(saved.count() > 0 || saved.wait(20000));
        QTRY_VERIFY(save->isEnabled());
        QCOMPARE(QApplication::focusWidget(), save);
    }

    // Each check shows its alert, and Escape closes it as its "OK" does.
    void checksShowTheirAlerts()
    {
        PreferencesViewModel model;
        loadInto(model);
        MessagingPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &MessagingPrefsPane::loaded);
        pane.show();
        QVERIFY(loaded.wait(20000));
        QSignalSpy alerts(&pane, &MessagingPrefsPane::alertShown);
        QLineEdit* token = pane.field(MessagingPrefsPane::Field::DiscordToken);
        token->setText("abc");
        emit token->textEdited(token->text());
        pane.testConnectionButton()->click();
        QVERIFY(alerts.wait(30000));
        QCOMPARE(alerts.last().at(0).toString(), QStringLiteral("Discord Test"));
        QVERIFY(alerts.last().at(1).toString().contains("no outside network"));
        QVERIFY(pane.alert());
        closeAlertWithEscape(pane);

        // The stand-in was started without a bridge, and says so.
        pane.checkAccessButton()->click();
        QVERIFY(alerts.wait(30000));
        QCOMPARE(alerts.last().at(0).toString(), QStringLiteral("iMessage access"));
        QCOMPARE(alerts.last().at(1).toString(), QStringLiteral("Kavo's bridge isn't connected, so Messages can't be checked."));
        closeAlertWithEscape(pane);
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        loadInto(model);
        MessagingPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &MessagingPrefsPane::loaded);
        pane.resize(620, 1000);
        pane.show();
        QVERIFY(loaded.wait(20000));
        QVERIFY(pane.promptCaption()->text().contains("“Kavo what’s on my calendar?”"));
        QVERIFY(pane.grab().save(shotPath("messaging-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestMessagingPrefsPane)
#include "TestMessagingPrefsPane.moc"
