#include "platform/HotkeyManager.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <optional>

// The shortcut grammar, its display, the stored texts and registration without an X server.
class TestHotkeyManager : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void parseShortcut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<uint>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::newRow("quick panel default") << "control+shift+space" << true << 49u << 0x1200u;
        QTest::newRow("capitals and spaces") << "Control + Shift + Space" << true << 49u << 0x1200u;
        QTest::newRow("dashboard default") << "shift+option+d" << true << 2u << 0xA00u;
        QTest::newRow("screen context default") << "shift+option+s" << true << 1u << 0xA00u;
        QTest::newRow("bare key") << "k" << true << 40u << 0u;
        QTest::newRow("last non-modifier is the key") << "a+b" << true << 11u << 0u;
        QTest::newRow("modifier after the key") << "cmd+k+shift" << true << 40u << 0x300u;
        QTest::newRow("all four words") << "command+alt+ctrl+shift+q" << true << 12u << 0x1B00u;
        QTest::newRow("return") << "cmd+return" << true << 36u << 0x100u;
        QTest::newRow("enter") << "cmd+enter" << true << 36u << 0x100u;
        QTest::newRow("tab") << "option+tab" << true << 48u << 0x800u;
        QTest::newRow("esc") << "ctrl+esc" << true << 53u << 0x1000u;
        QTest::newRow("escape") << "escape" << true << 53u << 0u;
        QTest::newRow("digit one") << "cmd+1" << true << 18u << 0x100u;
        QTest::newRow("digit zero") << "cmd+0" << true << 29u << 0x100u;
        QTest::newRow("z") << "z" << true << 6u << 0u;
        QTest::newRow("m") << "m" << true << 46u << 0u;
        QTest::newRow("no key") << "cmd+shift" << false << 0u << 0u;
        QTest::newRow("two-character key") << "cmd+f1" << false << 0u << 0u;
        QTest::newRow("punctuation") << "cmd+-" << false << 0u << 0u;
        QTest::newRow("plus only") << "cmd++" << false << 0u << 0u;
        QTest::newRow("accented letter") << "cmd+é" << false << 0u << 0u;
        QTest::newRow("empty") << "" << false << 0u << 0u;
        QTest::newRow("spaces") << "   " << false << 0u << 0u;
    }

    void parseShortcut()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(uint, keyCode);
        QFETCH(uint, modifiers);
        const std::optional<ParsedShortcut> parsed = HotkeyManager::parseShortcut(text);
        QCOMPARE(parsed.has_value(), parses);
        if (parsed)
            QCOMPARE(*parsed, (ParsedShortcut{keyCode, modifiers}));
    }

    void shortcutDisplayString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("quick panel default") << "control+shift+space" << "Super+Shift+Space";
        QTest::newRow("dashboard default") << "shift+option+d" << "Shift+Alt+D";
        QTest::newRow("written order kept") << "shift+control+space" << "Shift+Super+Space";
        QTest::newRow("command and return") << "command+return" << "Ctrl+Return";
        QTest::newRow("short words, spaces") << " Cmd + Alt + Ctrl + K " << "Ctrl+Alt+Super+K";
        QTest::newRow("tab and escape") << "alt+tab+esc" << "Alt+Tab+Esc";
        QTest::newRow("enter") << "cmd+enter" << "Ctrl+Return";
        QTest::newRow("unknown piece upper-cased") << "foo" << "FOO";
        QTest::newRow("nothing to show") << "+" << "+";
    }

    void shortcutDisplayString()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(HotkeyManager::shortcutDisplayString(text), shown);
    }

    void keyboardShortcut_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QKeySequence>("sequence");
        QTest::newRow("command shift K") << "cmd+shift+k" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
        QTest::newRow("control option space") << "control+option+space" << QKeySequence(Qt::META | Qt::ALT | Qt::Key_Space);
        QTest::newRow("digit") << "cmd+7" << QKeySequence(Qt::CTRL | Qt::Key_7);
        QTest::newRow("escape") << "ctrl+esc" << QKeySequence(Qt::META | Qt::Key_Escape);
        QTest::newRow("unparsable") << "cmd+-" << QKeySequence();
    }

    void keyboardShortcut()
    {
        QFETCH(QString, stored);
        QFETCH(QKeySequence, sequence);
        UserDefaults::standard().setValue("global_hotkey", stored);
        const HotkeyManager manager(HotkeyProfile::quickPanel);
        QCOMPARE(manager.keyboardShortcut(), sequence);
    }

    void keyEquivalentCoversTheTableOnly()
    {
        QCOMPARE(HotkeyManager::keyEquivalent(0), std::optional(Qt::Key_A));
        QCOMPARE(HotkeyManager::keyEquivalent(29), std::optional(Qt::Key_0));
        QCOMPARE(HotkeyManager::keyEquivalent(36), std::optional(Qt::Key_Return));
        QCOMPARE(HotkeyManager::keyEquivalent(53), std::optional(Qt::Key_Escape));
        QCOMPARE(HotkeyManager::keyEquivalent(10), std::nullopt); // a gap in the layout's codes
        QCOMPARE(HotkeyManager::keyEquivalent(27), std::nullopt); // minus: not in the table
    }

    void storedShortcutReadsTrimmedOrDefault()
    {
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::quickPanel), QStringLiteral("cmd+option+space"));
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::screenContext), QStringLiteral("shift+option+s"));
        UserDefaults::standard().setValue("global_hotkey", " \n ");
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::quickPanel), QStringLiteral("cmd+option+space"));
        UserDefaults::standard().setValue("screen_context_hotkey", " Control+Option+S ");
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::screenContext), QStringLiteral("Control+Option+S"));
    }

    void dashboardMigrationRunsOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("legacy, any case") << "Cmd+Shift+D" << "shift+option+d";
        QTest::newRow("legacy with option") << "command+option+shift+d" << "shift+option+d";
        QTest::newRow("other combination stays") << "cmd+shift+k" << "cmd+shift+k";
        QTest::newRow("nothing stored") << QString() << "shift+option+d";
    }

    void dashboardMigrationRunsOnce()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        UserDefaults& defaults = UserDefaults::standard();
        if (!stored.isNull())
            defaults.setValue("dashboard_hotkey", stored);
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::dashboard), read);
        QVERIFY(defaults.boolValue("kavo_dashboard_hotkey_migrated_legacy_v1"));
        defaults.setValue("dashboard_hotkey", "cmd+shift+d");
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::dashboard), QStringLiteral("cmd+shift+d"));
    }

    void withoutAnXConnectionTheGrabIsUnavailable()
    {
        HotkeyManager manager(HotkeyProfile::quickPanel);
        QSignalSpy status(&manager, &HotkeyManager::registrationStatusChanged);
        manager.start();
        QVERIFY(manager.didStart());
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::unavailable(-9867));
        QVERIFY(!manager.carbonEventHandlerReady());
        QVERIFY(manager.localMonitorActive()); // the in-app monitor still serves the key
        QCOMPARE(status.count(), 1);
        manager.unregister();
        QVERIFY(!manager.didStart());
        QVERIFY(!manager.localMonitorActive());
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::inactive());
    }

    void unparsableStoredShortcutIsUnavailable()
    {
        UserDefaults::standard().setValue("dashboard_hotkey", "cmd+-");
        HotkeyManager manager(HotkeyProfile::dashboard);
        manager.start();
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::unavailable(-50));
        QVERIFY(!manager.carbonEventHandlerReady()); // left as it was
        QVERIFY(manager.registrationStatus() != HotkeyManager::RegistrationStatus::unavailable(-9867));
    }

    void updateShortcutStoresValidTextsOnly()
    {
        HotkeyManager manager(HotkeyProfile::quickPanel);
        manager.updateShortcut(QStringLiteral("  Cmd+K \n"));
        QCOMPARE(manager.key(), QStringLiteral("cmd+k"));
        QCOMPARE(UserDefaults::standard().stringValue("global_hotkey"), QStringLiteral("cmd+k"));
        QVERIFY(manager.didStart()); // started even though it never was
        manager.updateShortcut(QStringLiteral("cmd+-"));
        manager.updateShortcut(QStringLiteral("   "));
        QCOMPARE(manager.key(), QStringLiteral("cmd+k"));
        QCOMPARE(UserDefaults::standard().stringValue("global_hotkey"), QStringLiteral("cmd+k"));
    }

    void refreshAllRegistrationsFollowsTheScreenContextSwitch()
    {
        HotkeyManager quick(HotkeyProfile::quickPanel);
        HotkeyManager dashboard(HotkeyProfile::dashboard);
        HotkeyManager screen(HotkeyProfile::screenContext);
        HotkeyManager::refreshAllRegistrations();
        QVERIFY(quick.didStart());
        QVERIFY(dashboard.didStart());
        QVERIFY(!screen.didStart());
        QCOMPARE(screen.registrationStatus(), HotkeyManager::RegistrationStatus::inactive());

        UserDefaults::standard().setValue("kavo_screen_context_enabled", true);
        HotkeyManager::refreshAllRegistrations();
        QVERIFY(screen.didStart());

        quick.unregister();
        quick.refreshIfStarted(); // switched off: not revived
        QVERIFY(!quick.didStart());
        QVERIFY(!quick.localMonitorActive());
    }

    void screenContextKeyIsHeldOnlyWhileSwitchedOn()
    {
        HotkeyManager manager(HotkeyProfile::screenContext);
        manager.start();
        QVERIFY(!manager.didStart());
        manager.updateShortcut(QStringLiteral("cmd+option+k"));
        QCOMPARE(UserDefaults::standard().stringValue("screen_context_hotkey"), QStringLiteral("cmd+option+k"));
        QCOMPARE(manager.key(), QStringLiteral("cmd+option+k"));
        QVERIFY(!manager.didStart());
        QVERIFY(!manager.localMonitorActive());
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::inactive());

        UserDefaults::standard().setValue("kavo_screen_context_enabled", true);
        QVERIFY(manager.didStart());
        QVERIFY(manager.localMonitorActive());
        UserDefaults::standard().setValue("kavo_screen_context_enabled", false);
        QVERIFY(!manager.didStart());
        QVERIFY(!manager.localMonitorActive());
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::inactive());
    }

    void inAppMonitorMatchesModifiersExactly()
    {
        UserDefaults::standard().setValue("kavo_screen_context_enabled", true);
        HotkeyManager manager(HotkeyProfile::screenContext);
        int fired = 0;
        manager.onTrigger = [&] { ++fired; };
        manager.start();
        QWidget target;
        target.show();
        QTest::keyClick(&target, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(fired, 1);
        QTest::keyClick(&target, Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(&target, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        QCOMPARE(fired, 1);
        manager.unregister();
        QTest::keyClick(&target, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(fired, 1);
    }

    void shortcutStringFromKeyEvent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text"); // null: nothing
        QTest::newRow("command shift K") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier) << "cmd+shift+k";
        QTest::newRow("option control space") << int(Qt::Key_Space) << int(Qt::AltModifier | Qt::MetaModifier)
                                              << "option+control+space";
        QTest::newRow("all four, fixed order") << int(Qt::Key_Q)
                                               << int(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier)
                                               << "cmd+shift+option+control+q";
        QTest::newRow("keypad digit") << int(Qt::Key_1) << int(Qt::ControlModifier | Qt::KeypadModifier) << "cmd+1";
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "cmd+return";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::AltModifier) << "option+return";
        QTest::newRow("tab") << int(Qt::Key_Tab) << int(Qt::AltModifier) << "option+tab";
        QTest::newRow("punctuation recorded as typed") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "cmd+-";
        QTest::newRow("bare key") << int(Qt::Key_K) << 0 << QString();
        QTest::newRow("shift alone") << int(Qt::Key_K) << int(Qt::ShiftModifier) << QString();
        QTest::newRow("function key") << int(Qt::Key_F1) << int(Qt::ControlModifier) << QString();
    }

    void shortcutStringFromKeyEvent()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        const std::optional<QString> recorded = HotkeyManager::shortcutStringFromKeyEvent(event);
        QCOMPARE(recorded.has_value(), !text.isNull());
        if (recorded)
            QCOMPARE(*recorded, text);
    }
};

KAVO_TEST(TestHotkeyManager)
#include "TestHotkeyManager.moc"
