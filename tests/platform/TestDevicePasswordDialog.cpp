#include "platform/DevicePasswordDialog.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The device-owner password prompt as a screen reader and the keyboard meet it.
class TestDevicePasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void heardByWhatItAsksFor()
    {
        DevicePasswordDialog dialog(QStringLiteral("Enable shell command execution"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kavo"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&dialog);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Enable shell command execution"));
    }

    // Checking a password leaves the keys where they were, in the field or on OK, and a press of
    // OK meanwhile is no second answer.
    void checkingKeepsTheKeys_data()
    {
        QTest::addColumn<bool>("fromOK");
        QTest::newRow("Return in the field") << false;
        QTest::newRow("OK pressed by its key") << true;
    }

    void checkingKeepsTheKeys()
    {
        QFETCH(bool, fromOK);
        DevicePasswordDialog dialog(QStringLiteral("Allow this"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget* holder = fromOK ? static_cast<QWidget*>(dialog.buttons()->button(QDialogButtonBox::Ok)) : dialog.field();
        holder->setFocus();
        QTRY_VERIFY(holder->hasFocus());
        QList<QWidget*> focused;
        connect(qApp, &QApplication::focusChanged, this, [&focused](QWidget*, QWidget* now) { focused << now; });
        QSignalSpy answered(&dialog, &DevicePasswordDialog::answered);

        dialog.setBusy(true);
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(answered.size(), 0);
        QVERIFY(!dialog.takeSubmission());
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        QVERIFY(dialog.field()->text().isEmpty());
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
        QCOMPARE(focused, QList<QWidget*>{});
        QVERIFY(holder->hasFocus());
    }

    void aRefusedPasswordIsHeard()
    {
        DevicePasswordDialog dialog(QStringLiteral("Allow this"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        AccessibilityEar ear;
        dialog.setBusy(true);
        dialog.showRetry();
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("Incorrect password. Try again."));
        QCOMPARE(dialog.status()->text(), QStringLiteral("Incorrect password. Try again."));
        QVERIFY(!dialog.isBusy());
        QSignalSpy answered(&dialog, &DevicePasswordDialog::answered);
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(answered.size(), 1);
        QVERIFY(dialog.takeSubmission());
    }
};

KAVO_TEST(TestDevicePasswordDialog)
#include "TestDevicePasswordDialog.moc"
