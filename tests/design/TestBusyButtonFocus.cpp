#include "design/BusyButtonFocus.h"
#include "platform/AccessibleFocusHold.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

// A switch whose work runs with the keys on it: the keys wait beside it and come back, and a
// screen reader hears only where they stay.
class TestBusyButtonFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleFocusHold::install(); }

    void theKeysWaitBesideTheSwitchAndAreHeardOnlyWhereTheyStay_data()
    {
        QTest::addColumn<bool>("endsAtOnce"); // the work refused before the focus settles
        QTest::newRow("work that ends at once") << true;
        QTest::newRow("work that runs on") << false;
    }
    void theKeysWaitBesideTheSwitchAndAreHeardOnlyWhereTheyStay()
    {
        QFETCH(bool, endsAtOnce);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        auto* toggle = new QCheckBox(QStringLiteral("Allow shell command execution"), &window);
        auto* spinner = new QWidget(&window); // a spinner, as the settings show
        spinner->setFixedSize(16, 16);
        spinner->setAccessibleName(QStringLiteral("Loading"));
        spinner->hide();
        row->addWidget(before);
        row->addWidget(toggle);
        row->addWidget(spinner);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        toggle->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(toggle->hasFocus());
        AccessibilityEar ear;
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        ear.clear();

        spinner->show();
        BusyButtonFocus::setBusy(toggle, true, spinner);
        QCOMPARE(QApplication::focusWidget(), spinner);
        if (endsAtOnce) {
            BusyButtonFocus::setBusy(toggle, false, spinner);
            spinner->hide();
            QCOMPARE(QApplication::focusWidget(), toggle);
        }
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        // Back at once, the keys never left as far as a reader knows; waiting, they are heard on
        // the switch at work.
        QCOMPARE(heard, endsAtOnce ? QStringList() : QStringList{toggle->text()});
        BusyButtonFocus::setBusy(toggle, false, spinner);
    }

    // The work asks a question in a window of its own (the password to allow shell commands); as
    // it closes the keys come back to the waiter, and the work ends at once: a reader told of the
    // waiter would find it gone back to a spinner no longer shown.
    void keysBackFromTheWorksQuestionAreHeardWhereTheyStay()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* toggle = new QCheckBox(QStringLiteral("Allow shell command execution"), &window);
        auto* spinner = new QWidget(&window);
        spinner->setFixedSize(16, 16);
        spinner->setAccessibleName(QStringLiteral("Loading"));
        spinner->hide();
        row->addWidget(toggle);
        row->addWidget(spinner);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        toggle->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(toggle->hasFocus());
        spinner->show();
        BusyButtonFocus::setBusy(toggle, true, spinner);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());

        QWidget question;
        auto* password = new QLineEdit(&question);
        question.show();
        question.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&question));
        password->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(password->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());

        AccessibilityEar ear;
        question.hide();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), spinner);
        BusyButtonFocus::setBusy(toggle, false, spinner);
        spinner->hide();
        QCOMPARE(QApplication::focusWidget(), toggle);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heardOn;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heardOn << (focus.object == spinner ? QStringLiteral("the waiter") : focus.name);
        QCOMPARE(heardOn, QStringList{toggle->text()});
    }
};

KAVO_TEST(TestBusyButtonFocus)
#include "TestBusyButtonFocus.moc"
