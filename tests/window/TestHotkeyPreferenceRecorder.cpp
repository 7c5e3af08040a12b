#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

class TestHotkeyPreferenceRecorder : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void clickArmsAndOnlyACombinationIsRecorded()
    {
        HotkeyPreferenceRecorder recorder;
        QStringList committed;
        recorder.onShortcutCommitted = [&](const QString& text) { committed << text; };
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        QCOMPARE(recorder.shownText(), QStringLiteral("Click, then press keys"));

        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(recorder.isArmed());
        QVERIFY(recorder.hasFocus());
        QCOMPARE(recorder.shownText(), QStringLiteral("Press shortcut…"));

        QTest::keyClick(&recorder, Qt::Key_K);
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ShiftModifier);
        QVERIFY(recorder.isArmed());
        QVERIFY(committed.isEmpty());

        QSignalSpy changed(&recorder, &HotkeyPreferenceRecorder::shortcutStringChanged);
        QString valueWhenCommitted;
        recorder.onShortcutCommitted = [&](const QString& text) {
            valueWhenCommitted = recorder.shortcutString(); // the value is written first
            committed << text;
        };
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!recorder.isArmed());
        QCOMPARE(committed, QStringList{QStringLiteral("cmd+shift+k")});
        QCOMPARE(valueWhenCommitted, QStringLiteral("cmd+shift+k"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(recorder.shownText(), QStringLiteral("Ctrl+Shift+K"));

        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier);
        QCOMPARE(recorder.shortcutString(), QStringLiteral("option+control+space"));
        QCOMPARE(recorder.shownText(), QStringLiteral("Alt+Super+Space"));
    }

    // From the keyboard, as a button: Space or Return arms it; a screen reader hears a button
    // holding the shortcut, and its press arms it too.
    void theKeyboardAndAScreenReaderArmIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("screen reader's press") << 0;
    }
    void theKeyboardAndAScreenReaderArmIt()
    {
        QFETCH(int, key);
        HotkeyPreferenceRecorder recorder;
        recorder.setShortcutString(QStringLiteral("cmd+shift+k"));
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&recorder);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::PushButton);
        QCOMPARE(element->text(QAccessible::Value), recorder.shownText());
        // The bridge reads no value of a button: what it shows is heard as its description.
        QCOMPARE(element->text(QAccessible::Description), recorder.shownText());
        AccessibilityEar ear;
        if (key)
            QTest::keyClick(&recorder, Qt::Key(key));
        else
            element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(recorder.isArmed());
        QCOMPARE(element->text(QAccessible::Value), QStringLiteral("Press shortcut…"));
        QCOMPARE(element->text(QAccessible::Description), QStringLiteral("Press shortcut…"));
        // Told as a change of description, once; a change of value of an element with no value
        // the bridge can read only makes it warn.
        QCOMPARE(ear.ofType(QAccessible::DescriptionChanged).size(), 1);
        QVERIFY(ear.ofType(QAccessible::ValueChanged).isEmpty());
    }

    void escapeDisarmsWithoutChangeAndPassesOnWhenNotArmed()
    {
        HotkeyPreferenceRecorder recorder;
        recorder.setShortcutString(QStringLiteral("shift+option+d"));
        int committed = 0;
        recorder.onShortcutCommitted = [&](const QString&) { ++committed; };
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        QCOMPARE(recorder.shownText(), QStringLiteral("Shift+Alt+D"));

        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!recorder.isArmed());
        QCOMPARE(committed, 0);
        QCOMPARE(recorder.shortcutString(), QStringLiteral("shift+option+d"));

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&recorder, &escape);
        QVERIFY(!escape.isAccepted()); // not armed: the field's owner gets it
    }

    void tabIsRecordedWhileArmed()
    {
        HotkeyPreferenceRecorder recorder;
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Tab, Qt::MetaModifier);
        QCOMPARE(recorder.shortcutString(), QStringLiteral("control+tab"));
    }

    void onlyTextsTheGrammarReadsAreStored()
    {
        HotkeyManager manager(HotkeyProfile::dashboard);
        HotkeyPreferenceRecorder recorder;
        recorder.setShortcutString(manager.key());
        recorder.onShortcutCommitted = [&](const QString& text) { manager.updateShortcut(text); };
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));

        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(manager.key(), QStringLiteral("cmd+option+j"));
        QCOMPARE(UserDefaults::standard().stringValue("dashboard_hotkey"), QStringLiteral("cmd+option+j"));

        // Punctuation has no global key: nothing is stored and the field waits for another press.
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(recorder.isArmed());
        QCOMPARE(recorder.shortcutString(), QStringLiteral("cmd+option+j"));
        QCOMPARE(manager.key(), QStringLiteral("cmd+option+j"));
        QCOMPARE(UserDefaults::standard().stringValue("dashboard_hotkey"), QStringLiteral("cmd+option+j"));
    }
};

KAVO_TEST(TestHotkeyPreferenceRecorder)
#include "TestHotkeyPreferenceRecorder.moc"
