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

    // A field, the switch and the spinner beside it, as the settings show them.
    struct SwitchWithSpinner
    {
        QWidget window;
        QCheckBox* toggle = new QCheckBox(QStringLiteral("Allow shell command execution"), &window);
        QWidget* spinner = new QWidget(&window);

        bool showWithTheKeysOnTheSwitch()
        {
            auto* row = new QHBoxLayout(&window);
            row->addWidget(new QLineEdit(&window));
            row->addWidget(toggle);
            row->addWidget(spinner);
            spinner->setFixedSize(16, 16);
            spinner->setAccessibleName(QStringLiteral("Loading"));
            spinner->hide();
            window.show();
            if (!QTest::qWaitForWindowActive(&window))
                return false;
            toggle->setFocus(Qt::TabFocusReason);
            return QTest::qWaitFor([this] { return toggle->hasFocus(); });
        }
    };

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
        SwitchWithSpinner shown;
        QVERIFY(shown.showWithTheKeysOnTheSwitch());
        QCheckBox* toggle = shown.toggle;
        QWidget* spinner = shown.spinner;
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
        SwitchWithSpinner shown;
        QVERIFY(shown.showWithTheKeysOnTheSwitch());
        QWidget& window = shown.window;
        QCheckBox* toggle = shown.toggle;
        QWidget* spinner = shown.spinner;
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
